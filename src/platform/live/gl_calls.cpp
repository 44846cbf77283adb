// The GL calls asked of SDL and the looks' programs compiled and linked
// (see gl_calls.h).
#include "platform/live/gl_calls.h"

namespace live {

// Each entry of the lists becomes a null function pointer, Viewport giving glViewport. LoadGlCalls
// must fill them before LinkProgram or NewTexture runs, since both call through them.
#define GL_DEFINE(ret, name, ...) ret(APIENTRY* gl##name)(__VA_ARGS__) = nullptr;
GL_CALLS(GL_DEFINE)
GL_OFFSCREEN_CALLS(GL_DEFINE)
#undef GL_DEFINE

bool LoadGlCalls(bool& offscreen) {
  bool all = true;
#define GL_FETCH(ret, name, ...)                                                               \
  gl##name = reinterpret_cast<ret(APIENTRY*)(__VA_ARGS__)>(SDL_GL_GetProcAddress("gl" #name)); \
  all = all && gl##name != nullptr;
  GL_CALLS(GL_FETCH)
  bool required = all;
  GL_OFFSCREEN_CALLS(GL_FETCH)
  offscreen = all;
#undef GL_FETCH
  return required;
}

namespace {

GLuint Compile(GLenum kind, const std::string& text, std::string& why) {
  GLuint shader = glCreateShader(kind);
  const GLchar* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char log[512] = "";
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  why = std::string("the shader does not compile: ") + log;
  glDeleteShader(shader);
  return 0;
}

}  // namespace

bool LinkProgram(Program& program, bool es, const std::string& vertex, const std::string& fragment, std::string& why) {
  // GLSL 1.20 has no precision qualifiers, so those words are defined away. #version must come
  // before the rest of the shader, hence a prefix.
  std::string prefix = es ? "#version 100\n" : "#version 120\n#define lowp\n#define mediump\n#define highp\n";
  GLuint v = Compile(GL_VERTEX_SHADER, prefix + vertex, why);
  // Skipped when the vertex shader failed, so `why` keeps that first reason.
  GLuint f = v ? Compile(GL_FRAGMENT_SHADER, prefix + fragment, why) : 0;
  if (!f) {
    if (v) glDeleteShader(v);
    return false;
  }
  program.id = glCreateProgram();
  glAttachShader(program.id, v);
  glAttachShader(program.id, f);
  // Attribute places take effect only at the next link, so they are bound before it.
  glBindAttribLocation(program.id, kPosition, "a_position");
  glBindAttribLocation(program.id, kUv, "a_uv");
  glLinkProgram(program.id);
  // GL keeps an attached shader until its program goes, so this only gives up our hold.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[512] = "";
    glGetProgramInfoLog(program.id, sizeof log, nullptr, log);
    why = std::string("the shader does not link: ") + log;
    return false;
  }
  glUseProgram(program.id);
  // glUniform1i sets the program in use. A name this program lacks gives place -1, which GL
  // ignores, so looks and overlay share these lines.
  for (const char* name : {"u_index", "u_overlay"}) glUniform1i(glGetUniformLocation(program.id, name), 0);
  glUniform1i(glGetUniformLocation(program.id, "u_palette"), 1);
  program.source = glGetUniformLocation(program.id, "u_source");
  program.output = glGetUniformLocation(program.id, "u_output");
  return true;
}

GLuint NewTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter wants mipmaps, which are never made here; nearest also keeps
  // palette indices from blending into other ones.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

}  // namespace live
