// The window's picture on the graphics card, through SDL's GL context: the
// frame uploaded as it is held (320x200 palette indices and the DAC's 256
// colours), looked up, scaled and given the sharp or the CRT look by the
// shader the page compiles too (src/platform/look/). GL 2.1, or ES 2 where
// only that opens; every entry point is asked of SDL, so nothing links GL.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/live/gl_calls.h"
#include "platform/live/live.h"
#include "platform/live/live_private.h"
#include "platform/screen.h"

#include "look_shaders.inc"

namespace live {

namespace {

bool Offscreen = false;  // the off-screen calls are there

SDL_Window* Window = nullptr;
SDL_GLContext Context = nullptr;
bool Es = false;  // an ES 2 context: the "#version 100" prefix
bool Vsync = false;
Program Looks[2];  // sharp, CRT
Program Overlay;
GLuint IndexTexture = 0, PaletteTexture = 0, OverlayTexture = 0;
int IndexWidth = 0, IndexHeight = 0;
int DrawnWidth = 0, DrawnHeight = 0;  // the drawable's size at the last present
uint32_t OverlayGeneration = ~0u;

// The text screen as palette indices over the colours it uses, for the
// same shader: each colour of the composed 640x400 picture given an index.
std::vector<uint8_t> TextIndices;
uint8_t TextPalette[256 * 4];

// What the textures hold: the displayed screen they were last given (its
// serial), and its indices and palette, so that only what changed goes up
// (a fade changes the palette alone, the on-screen display neither).
bool Uploaded = false;
uint32_t UploadedSerial = 0;
std::vector<uint8_t> UploadedIndices;
uint8_t UploadedPalette[256 * 4];

// Microseconds per part of a present, summed, and the presents counted.
int64_t UploadUs = 0, DrawUs = 0, SwapUs = 0, Presents = 0;

// The on-screen display's own small program: its image over the picture.
constexpr char kOverlayFragment[] =
    "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
    "uniform sampler2D u_overlay;\nvarying vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(u_overlay, v_uv); }\n";

bool MakeContext(bool es) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Context = SDL_GL_CreateContext(Window);
  Es = es;
  return Context != nullptr;
}

// The frame and the palette as textures: graphics mode straight from video
// memory and the DAC; text mode through its composed picture.
void Upload(const DisplayedScreen& shown) {
  if (Uploaded && shown.serial == UploadedSerial) return;
  const uint8_t* indices = shown.screen.video;
  const uint8_t* palette = nullptr;
  uint8_t dac[256 * 4];
  int width = 320, height = 200;
  if (shown.screen.graphics) {
    auto widen = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) dac[i * 4 + c] = widen(shown.screen.dac[i * 3 + c]);
      dac[i * 4 + 3] = 255;
    }
    palette = dac;
  } else {
    const ScreenImage& Text = shown.text;
    width = Text.width;
    height = Text.height;
    TextIndices.resize(size_t(width) * height);
    int colours = 0;
    uint32_t known[256];
    for (size_t i = 0; i < TextIndices.size(); ++i) {
      const uint8_t* p = &Text.rgb[i * 3];
      uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      int k = 0;
      while (k < colours && known[k] != rgb) ++k;
      if (k == colours && colours < 256) {
        known[colours++] = rgb;
        uint8_t* entry = &TextPalette[k * 4];
        entry[0] = p[0], entry[1] = p[1], entry[2] = p[2], entry[3] = 255;
      }
      TextIndices[i] = uint8_t(k < 256 ? k : 0);
    }
    indices = TextIndices.data();
    palette = TextPalette;
  }
  size_t count = size_t(width) * height;
  bool resized = width != IndexWidth || height != IndexHeight;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, IndexTexture);
  if (resized) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, indices);
    IndexWidth = width;
    IndexHeight = height;
  } else if (!Uploaded || std::memcmp(indices, UploadedIndices.data(), count) != 0) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, indices);
  }
  UploadedIndices.assign(indices, indices + count);
  if (!Uploaded || std::memcmp(palette, UploadedPalette, sizeof UploadedPalette) != 0) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, PaletteTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, palette);
    glActiveTexture(GL_TEXTURE0);
    std::memcpy(UploadedPalette, palette, sizeof UploadedPalette);
  }
  Uploaded = true;
  UploadedSerial = shown.serial;
}

// A rectangle of the drawable (pixels from the top left) with its texture
// corners, drawn by the program in use.
void DrawRect(int w, int h, int x, int y, int rw, int rh) {
  float left = 2.0f * x / w - 1.0f, right = 2.0f * (x + rw) / w - 1.0f;
  float top = 1.0f - 2.0f * y / h, bottom = 1.0f - 2.0f * (y + rh) / h;
  const GLfloat position[] = {left, top, right, top, left, bottom, right, bottom};
  const GLfloat uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 0, position);
  glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, 0, uv);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The frame's textures through the look's program into `view` of a w x h
// target, the rest black.
void DrawLook(int w, int h, const ViewRect& view, bool crt) {
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const Program& look = Looks[crt ? 1 : 0];
  glUseProgram(look.id);
  glUniform2f(look.source, GLfloat(IndexWidth), GLfloat(IndexHeight));
  glUniform2f(look.output, GLfloat(view.w), GLfloat(view.h));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, PaletteTexture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, IndexTexture);
  DrawRect(w, h, view.x, view.y, view.w, view.h);
}

int64_t MicrosecondsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count();
}

}  // namespace

bool GlOpen(SDL_Window* window, bool vsync, std::string& why) {
  Window = window;
  if (!MakeContext(false) && !MakeContext(true)) {
    why = std::string("no GL context: ") + SDL_GetError();
    return false;
  }
  if (!LoadGlCalls(Offscreen)) {
    why = "the GL driver lacks the calls of GL 2";
    GlClose();
    return false;
  }
  if (!LinkProgram(Looks[0], Es, kLookVertex, kLookFragment, why) ||
      !LinkProgram(Looks[1], Es, kLookVertex, std::string("#define LOOK_CRT\n") + kLookFragment, why) ||
      !LinkProgram(Overlay, Es, kLookVertex, kOverlayFragment, why)) {
    GlClose();
    return false;
  }
  // Swap interval 1 where the driver has swap control; where it has none
  // (SDL would only sleep whole milliseconds), 0, and the window paces.
  Vsync = vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!Vsync) SDL_GL_SetSwapInterval(0);
  IndexTexture = NewTexture();
  IndexWidth = IndexHeight = 0;
  Uploaded = false;
  PaletteTexture = NewTexture();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  OverlayTexture = NewTexture();
  OverlayGeneration = ~0u;
  glEnableVertexAttribArray(kPosition);
  glEnableVertexAttribArray(kUv);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const GLubyte* renderer = glGetString(GL_RENDERER);
  HostLog(std::string("present gl ") + (renderer ? reinterpret_cast<const char*>(renderer) : "?") +
          (Vsync ? " vsync" : vsync ? " paced" : " timer"));
  return true;
}

void GlClose() {
  if (Context) SDL_GL_DeleteContext(Context);
  Context = nullptr;
  for (Program& p : Looks) p = Program{};
  Overlay = Program{};
}

bool GlVsync() { return Vsync; }

void GlDraw(int w, int h, const ViewRect& view, bool crt, const DisplayedScreen& shown, const OsdImage& osd) {
  Clock::time_point began = Clock::now();
  // A drawable that changed size (full screen, a resize) is taken up anew
  // by the context, so the driver's buffers follow it.
  if (w != DrawnWidth || h != DrawnHeight) {
    SDL_GL_MakeCurrent(Window, Context);
    DrawnWidth = w;
    DrawnHeight = h;
  }
  Upload(shown);
  Clock::time_point uploaded = Clock::now();
  DrawLook(w, h, view, crt);
  if (osd.width > 0) {
    glBindTexture(GL_TEXTURE_2D, OverlayTexture);
    if (osd.generation != OverlayGeneration) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, osd.width, osd.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   osd.rgba.data());
      OverlayGeneration = osd.generation;
    }
    int scale = view.h / 400 > 1 ? view.h / 400 : 1;
    glUseProgram(Overlay.id);
    glEnable(GL_BLEND);
    DrawRect(w, h, view.x + 8 * scale, view.y + 8 * scale, osd.width * scale, osd.height * scale);
    glDisable(GL_BLEND);
  }
  Clock::time_point drawn = Clock::now();
  SDL_GL_SwapWindow(Window);
  UploadUs += std::chrono::duration_cast<std::chrono::microseconds>(uploaded - began).count();
  DrawUs += std::chrono::duration_cast<std::chrono::microseconds>(drawn - uploaded).count();
  SwapUs += MicrosecondsSince(drawn);
  ++Presents;
}

bool GlDrawImage(int w, int h, bool crt, const DisplayedScreen& shown, ScreenImage& out) {
  if (!Context || !Offscreen) return false;
  GLuint target = NewTexture(), framebuffer = 0;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  std::vector<uint8_t> rgba;
  if (ok) {
    Upload(shown);
    DrawLook(w, h, ViewRect{0, 0, w, h}, crt);
    rgba.resize(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &target);
  if (!ok) return false;
  // GL's rows run bottom up; the image's top down.
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &rgba[size_t(h - 1 - y) * w * 4];
    uint8_t* dst = &out.rgb[size_t(y) * w * 3];
    for (int x = 0; x < w; ++x) dst[x * 3] = src[x * 4], dst[x * 3 + 1] = src[x * 4 + 1], dst[x * 3 + 2] = src[x * 4 + 2];
  }
  return true;
}

std::string GlCosts() {
  if (Presents == 0) return "";
  char text[128];
  std::snprintf(text, sizeof text, "presents %lld upload_us %.1f draw_us %.1f swap_us %.1f",
                static_cast<long long>(Presents), double(UploadUs) / Presents, double(DrawUs) / Presents,
                double(SwapUs) / Presents);
  return text;
}

}  // namespace live
