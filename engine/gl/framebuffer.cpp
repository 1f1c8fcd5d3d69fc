/*
 * Reports the current context's version and renderer, and saves the window's picture as a PNG.
 * Pixels are read as packed RGB bytes, flipped into a second buffer and then written; a failed
 * step returns at once with its message.
 */
#include "engine/gl/framebuffer.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <cstring>
#include <vector>

namespace engine::gl {

int context_version() { return epoxy_gl_version(); }

std::string renderer_name() {
  const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // glGetString can return null, from which a std::string must not be built.
  return s ? s : "";
}

bool write_framebuffer_png(const std::string& path, int width, int height, bool back, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "nothing has been drawn yet";
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height)), flipped(pixels.size());
  // Selects the window's own framebuffer, whatever a pass left bound for reading.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(back ? GL_BACK : GL_FRONT);
  // The default alignment of 4 would pad rows: at width 5, a 15-byte row would take 16 and overrun
  // the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
    error = "reading the frame failed (GL error " + std::to_string(err) + ")";
    return false;
  }
  // GL's rows start at the bottom; PNG's at the top.
  for (int y = 0; y < height; ++y)
    std::memcpy(&flipped[static_cast<std::size_t>(y) * row], &pixels[static_cast<std::size_t>(height - 1 - y) * row], row);
  if (!stbi_write_png(path.c_str(), width, height, 3, flipped.data(), static_cast<int>(row))) {
    error = "could not write " + path;
    return false;
  }
  return true;
}

}  // namespace engine::gl
