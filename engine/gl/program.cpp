#include "engine/gl/program.h"

#include <epoxy/gl.h>

#include <string>

#include "engine/platform/log.h"

namespace engine::gl {

namespace {

unsigned compile(GLenum kind, const char* src) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char msg[2048];
    glGetShaderInfoLog(s, sizeof msg, nullptr, msg);
    log_error(std::string("GL shader did not compile: ") + msg);
  }
  return s;
}

}  // namespace

unsigned link_program(const char* vs, const char* fs) {
  const GLuint p = glCreateProgram();
  const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char msg[2048];
    glGetProgramInfoLog(p, sizeof msg, nullptr, msg);
    log_error(std::string("GL program did not link: ") + msg);
  }
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

}  // namespace engine::gl
