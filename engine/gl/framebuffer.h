#pragma once
// Small GL helpers the window layer needs without including GL itself.

#include <string>

namespace engine::gl {

// The current context's GL version as major * 10 + minor (33 for 3.3); 0 without a context.
int context_version();
// The renderer string of the current context ("llvmpipe (LLVM 15.0.6, 256 bits)").
std::string renderer_name();
// Writes the current framebuffer (the back buffer when `back`, else the front one) of width x height
// pixels to a PNG at path, top row first. False with a message in error.
bool write_framebuffer_png(const std::string& path, int width, int height, bool back, std::string& error);

}  // namespace engine::gl
