/*
 * Wraps the GL call sequences that drawing passes share. A pass makes its vertex array and buffers
 * once, then the streaming functions refill those buffers before each draw. Blending is switched
 * on and off as a pair, and the functions set fixed states instead of restoring what was there
 * before. The uniform setters write to the program in use, so glUseProgram must come first.
 */
#include "engine/gl/draw_util.h"

#include <epoxy/gl.h>

#include <cstdint>

#include <glm/gtc/type_ptr.hpp>

namespace engine::gl {

void make_vertex_array(unsigned& vao, unsigned& vbo, std::initializer_list<int> sizes, unsigned* index_buffer) {
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  if (index_buffer) glGenBuffers(1, index_buffer);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // The vertex array records this binding, so it has to be made while vao is bound.
  if (index_buffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *index_buffer);
  int floats = 0;
  for (int n : sizes) floats += n;
  // Sizes {3, 3, 4} make 10 floats, so the stride is 40 bytes and the attributes start at bytes 0,
  // 12 and 24.
  const auto stride = static_cast<GLsizei>(floats * sizeof(float));
  GLuint location = 0;
  std::uintptr_t offset = 0;
  for (int n : sizes) {
    glEnableVertexAttribArray(location);
    // Captures the buffer now bound to GL_ARRAY_BUFFER as this attribute's source, which is why
    // vbo is bound first.
    glVertexAttribPointer(location, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    ++location;
    offset += static_cast<std::uintptr_t>(n) * sizeof(float);
  }
  // Unbound so that a later element buffer binding cannot change this array.
  glBindVertexArray(0);
}

void draw_streamed_triangles(unsigned vao, unsigned vbo, const std::vector<float>& vertices, int floats_per_vertex) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // Replaces the whole store, so the size may differ from draw to draw; the attributes refer to
  // the buffer object and stay valid.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
               GL_STREAM_DRAW);
  // With 9 floats per vertex, 54 floats give 6 vertices, or two triangles. The divisor must not be
  // zero and must match the array's layout.
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / static_cast<std::size_t>(floats_per_vertex)));
}

void draw_streamed_indexed_triangles(unsigned vao, unsigned vbo, unsigned ibo, const std::vector<float>& vertices,
                                     const std::vector<std::uint32_t>& indices) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
               indices.data(), GL_STREAM_DRAW);
  // The null pointer is byte offset 0 in the bound element buffer.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
}

void begin_blended() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Depth testing is left as it is: with it on, nearer opaque surfaces still hide blended ones,
  // which do not hide each other.
  glDepthMask(GL_FALSE);
}

void end_blended() {
  // The mask also governs depth clears, so leaving it off would keep the next clear from resetting
  // depth.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void set_clamped_sampling(int min_filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void set_uniform(unsigned program, const char* name, int value) {
  // A name the program lacks gives location -1, which GL silently ignores; the other overloads
  // rely on this too.
  glUniform1i(glGetUniformLocation(program, name), value);
}

void set_uniform(unsigned program, const char* name, float value) {
  glUniform1f(glGetUniformLocation(program, name), value);
}

void set_uniform(unsigned program, const char* name, const Vec3& value) {
  glUniform3fv(glGetUniformLocation(program, name), 1, glm::value_ptr(value));
}

void set_uniform(unsigned program, const char* name, const Mat4& value) {
  // No transpose: glm already stores matrices column by column, as GL expects.
  glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, glm::value_ptr(value));
}

void set_fog_uniforms(unsigned program, bool on, const Vec3& color, float start, float end) {
  set_uniform(program, "u_fog", on ? 1 : 0);
  set_uniform(program, "u_fog_color", color);
  set_uniform(program, "u_fog_start", start);
  set_uniform(program, "u_fog_end", end);
}

}  // namespace engine::gl
