// The GL calls the window's picture uses, asked of SDL once its context is
// current (so nothing links GL), and the looks' programs built from the
// shader text the page compiles too. Private to src/platform/live:
// gl_calls.cpp fetches and builds, gl_present.cpp draws.
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>

#include <string>

namespace live {

#ifndef APIENTRY
#define APIENTRY
#endif

// The GL calls used, by name: asked of SDL once the context is current.
#define GL_CALLS(X)                                                                    \
  X(void, Viewport, GLint, GLint, GLsizei, GLsizei)                                    \
  X(void, ClearColor, GLfloat, GLfloat, GLfloat, GLfloat)                              \
  X(void, Clear, GLbitfield)                                                           \
  X(void, Enable, GLenum)                                                              \
  X(void, Disable, GLenum)                                                             \
  X(void, BlendFunc, GLenum, GLenum)                                                   \
  X(void, GenTextures, GLsizei, GLuint*)                                               \
  X(void, DeleteTextures, GLsizei, const GLuint*)                                      \
  X(void, BindTexture, GLenum, GLuint)                                                 \
  X(void, ActiveTexture, GLenum)                                                       \
  X(void, TexParameteri, GLenum, GLenum, GLint)                                        \
  X(void, PixelStorei, GLenum, GLint)                                                  \
  X(void, TexImage2D, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,    \
    const void*)                                                                       \
  X(void, TexSubImage2D, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, \
    const void*)                                                                       \
  X(GLuint, CreateShader, GLenum)                                                      \
  X(void, ShaderSource, GLuint, GLsizei, const GLchar* const*, const GLint*)           \
  X(void, CompileShader, GLuint)                                                       \
  X(void, GetShaderiv, GLuint, GLenum, GLint*)                                         \
  X(void, GetShaderInfoLog, GLuint, GLsizei, GLsizei*, GLchar*)                        \
  X(void, DeleteShader, GLuint)                                                        \
  X(GLuint, CreateProgram)                                                             \
  X(void, AttachShader, GLuint, GLuint)                                                \
  X(void, BindAttribLocation, GLuint, GLuint, const GLchar*)                           \
  X(void, LinkProgram, GLuint)                                                         \
  X(void, GetProgramiv, GLuint, GLenum, GLint*)                                        \
  X(void, GetProgramInfoLog, GLuint, GLsizei, GLsizei*, GLchar*)                       \
  X(void, DeleteProgram, GLuint)                                                       \
  X(void, UseProgram, GLuint)                                                          \
  X(GLint, GetUniformLocation, GLuint, const GLchar*)                                  \
  X(void, Uniform1i, GLint, GLint)                                                     \
  X(void, Uniform2f, GLint, GLfloat, GLfloat)                                          \
  X(void, VertexAttribPointer, GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) \
  X(void, EnableVertexAttribArray, GLuint)                                             \
  X(void, DrawArrays, GLenum, GLint, GLsizei)                                          \
  X(const GLubyte*, GetString, GLenum)

// Drawing the look off screen (the 4:3 screenshot): GL 3.0 or ES 2, else
// the screenshot stays the plain enlargement.
#define GL_OFFSCREEN_CALLS(X)                                           \
  X(void, GenFramebuffers, GLsizei, GLuint*)                            \
  X(void, DeleteFramebuffers, GLsizei, const GLuint*)                   \
  X(void, BindFramebuffer, GLenum, GLuint)                              \
  X(void, FramebufferTexture2D, GLenum, GLenum, GLenum, GLuint, GLint) \
  X(GLenum, CheckFramebufferStatus, GLenum)                             \
  X(void, ReadPixels, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)

#define GL_DECLARE_EXTERN(ret, name, ...) extern ret(APIENTRY* gl##name)(__VA_ARGS__);
GL_CALLS(GL_DECLARE_EXTERN)
GL_OFFSCREEN_CALLS(GL_DECLARE_EXTERN)
#undef GL_DECLARE_EXTERN

// Fetches every call from the current context: false when one of GL 2's is
// missing; `offscreen` says whether those for drawing off screen are there
// too. Called by GlOpen once its context is made.
bool LoadGlCalls(bool& offscreen);

// The two attributes' places, bound before each program links.
constexpr GLuint kPosition = 0, kUv = 1;

// A linked program and the places of its two sizes (the source's, the
// picture's on screen).
struct Program {
  GLuint id = 0;
  GLint source = -1, output = -1;
};

// Compiles and links a program of the shared shader's text under the
// prefix its context takes ("#version 100" for ES 2, "#version 120" for GL
// 2.1), its samplers bound to units 0 (indices, overlay) and 1 (palette);
// false, with the driver's reason in `why`. Called by GlOpen.
bool LinkProgram(Program& program, bool es, const std::string& vertex, const std::string& fragment,
                 std::string& why);

// A texture for the frame, the palette, the overlay or an off-screen
// target: nearest, clamped to its edge, left bound. Called by GlOpen and the
// off-screen draw.
GLuint NewTexture();

}  // namespace live
