#pragma once
// Small pieces of GL set-up the passes share: vertex arrays over interleaved floats, streamed
// triangles, the blended state, uniforms by name. All need a current context.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/math.h"

namespace engine::gl {

// A new vertex array over a new buffer of interleaved floats: attribute i (at location i) takes
// sizes[i] floats, one after the other. With index_buffer, a new element buffer is made and bound
// to the array as well. Leaves no vertex array bound.
void make_vertex_array(unsigned& vao, unsigned& vbo, std::initializer_list<int> sizes,
                       unsigned* index_buffer = nullptr);

// Uploads vertices (floats_per_vertex floats each) into vbo for this draw only and draws them as
// triangles with vao, which stays bound.
void draw_streamed_triangles(unsigned vao, unsigned vbo, const std::vector<float>& vertices, int floats_per_vertex);

// The same with an index list: vertices go into vbo and indices into the element buffer of vao
// (made with index_buffer), both for this draw only; vao stays bound.
void draw_streamed_indexed_triangles(unsigned vao, unsigned vbo, unsigned ibo, const std::vector<float>& vertices,
                                     const std::vector<std::uint32_t>& indices);

// Alpha blending over what was drawn, without writing depth (glass, 3-D text, particles);
// end_blended() goes back to opaque drawing with depth writes.
void begin_blended();
void end_blended();

// Filtering of the bound 2-D texture: min_filter when minified, linear when magnified, clamped at
// the edges.
void set_clamped_sampling(int min_filter);

// A uniform of the program in use, by name.
void set_uniform(unsigned program, const char* name, int value);
void set_uniform(unsigned program, const char* name, float value);
void set_uniform(unsigned program, const char* name, const Vec3& value);
void set_uniform(unsigned program, const char* name, const Mat4& value);

// u_fog, u_fog_color, u_fog_start and u_fog_end of a program that fades into the fog with distance.
void set_fog_uniforms(unsigned program, bool on, const Vec3& color, float start, float end);

}  // namespace engine::gl
