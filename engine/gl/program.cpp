#include "engine/gl/program.h"

#include <epoxy/gl.h>

#include <string>

#include "engine/platform/log.h"

namespace engine::gl {

namespace {

// Logs GL's message, after `what`, when the status of a shader or program is false. Shaders and
// programs ask for the two with functions of the same shape.
void log_if_failed(GLuint id, GLenum status, PFNGLGETSHADERIVPROC get_iv, PFNGLGETSHADERINFOLOGPROC get_log,
                   const char* what) {
  GLint ok = 0;
  get_iv(id, status, &ok);
  if (!ok) {
    char msg[2048];
    get_log(id, sizeof msg, nullptr, msg);
    log_error(std::string(what) + msg);
  }
}

unsigned compile(GLenum kind, const char* src) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  log_if_failed(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, "GL shader did not compile: ");
  return s;
}

}  // namespace

unsigned link_program(const char* vs, const char* fs) {
  const GLuint p = glCreateProgram();
  const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  log_if_failed(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "GL program did not link: ");
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

}  // namespace engine::gl
