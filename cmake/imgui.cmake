# Dear ImGui for the window layer. Debian's libimgui-dev ships a static libimgui.a that already holds
# the SDL2 and OpenGL3 backends (imgui_impl_sdl.o, imgui_impl_opengl3.o); its font rasteriser and
# rectangle packer come from libstb (stb_truetype, stb_rect_pack), which also gives us
# stb_image_write for screenshots and stb_image for reading them back in tests.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# The OpenGL3 backend loads its GL entry points itself with dlopen.
set(DT_IMGUI_LIBS PkgConfig::IMGUI PkgConfig::STB ${CMAKE_DL_LIBS})
# imgui.h and its backends are library headers: no warnings from them.
set(DT_IMGUI_INCLUDES /usr/include/imgui /usr/include/imgui/backends)
