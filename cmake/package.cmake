# Installing and packaging: `make install PREFIX=...` and `make package` (a .deb through CPack).
# The game finds its content at <prefix>/share/drivetown/content (engine/platform/content.cpp);
# saves and settings follow the XDG base directories ($XDG_DATA_HOME/drivetown).
include(GNUInstallDirs)

install(TARGETS drivetown RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tandro-server)
  install(TARGETS tandro-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/drivetown/content)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/drivetown.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/drivetown.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME drivetown)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Drivetown developers <dev@drivetown.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Open-world car-driving game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pick one of fifteen cars in a showroom, paint and tune it, and drive it through an open city\n that pays for races, speed cameras, a drift quest, coins and jumps; includes the room server.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The shared libraries come from dpkg-shlibdeps; the font and the software GL driver are read at
# run time, not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_STRIP_FILES ON)
include(CPack)
