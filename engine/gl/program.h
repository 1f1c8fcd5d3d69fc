#pragma once
// Shader programs for the GL passes. Needs a current context.

namespace engine::gl {

// Compiles and links a vertex and a fragment shader. A compile or link error is logged with GL's
// message; the program id is returned all the same (drawing with it then draws nothing).
unsigned link_program(const char* vertex_source, const char* fragment_source);

}  // namespace engine::gl
