// The PNG writer, through libspng (with zlib): 8-bit paletted pictures of
// the screen as it is (the virtual host's --png-frames, the window's and the
// page's screenshots) and 8-bit RGB for the 4:3 screenshots. Each picture is
// encoded in memory, then written in one go, so a failure is one answer.
#include <spng.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"
#include "platform/screen.h"
#include "platform/virtual/output_file.h"

namespace {

// One encoder for one picture, freed on every path.
struct Encoder {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  Encoder() {
    if (!ctx) RunError(203, "", "out of memory");
  }
  ~Encoder() { spng_ctx_free(ctx); }
};

// Sets the encoder's options, encodes `pixels` and writes the result to
// `path`; false when any step fails.
bool EncodeAndWrite(Encoder& encoder, const char* path, const void* pixels, size_t size) {
  spng_ctx* ctx = encoder.ctx;
  errno = 0;  // an encoder's failure is for want of memory when malloc says so
  // Palette pictures compress best unfiltered; level 6 is zlib's own balance.
  if (spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1) || spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 6) ||
      spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING))
    return false;
  int error = spng_encode_image(ctx, pixels, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t length = 0;
  void* png = error ? nullptr : spng_get_png_buffer(ctx, &length, &error);
  // zlib's set-up fails only for want of memory, with these settings.
  if (error == SPNG_EMEM || error == SPNG_EZLIB_INIT || ((!png || error) && errno == ENOMEM))
    RunError(203, "", "out of memory");
  if (!png || error) {
    std::free(png);
    return false;
  }
  // Whole or absent: written beside its name, which it takes when whole.
  OutputFile out;
  bool ok = out.open(path) && std::fwrite(png, 1, length, out.stream()) == length;
  int why = errno;
  std::free(png);
  if (!ok) {
    out.discard();
    if (why == ENOMEM) RunError(203, "", "out of memory");  // the stream's own buffer
    errno = why;
    return false;
  }
  if (out.finish()) return true;
  if (errno == ENOMEM) RunError(203, "", "out of memory");  // flushing it, as it closes
  return false;
}

struct spng_ihdr Header(int width, int height, uint8_t colour_type) {
  struct spng_ihdr ihdr = {};
  ihdr.width = uint32_t(width);
  ihdr.height = uint32_t(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = colour_type;
  return ihdr;
}

}  // namespace

bool WritePng(const char* path, const ScreenImage& image) {
  Encoder encoder;
  struct spng_ihdr ihdr = Header(image.width, image.height, SPNG_COLOR_TYPE_TRUECOLOR);
  if (spng_set_ihdr(encoder.ctx, &ihdr)) return false;
  return EncodeAndWrite(encoder, path, image.rgb.data(), image.rgb.size());
}

bool WriteIndexedPng(const char* path, const IndexedImage& image) {
  Encoder encoder;
  struct spng_ihdr ihdr = Header(image.width, image.height, SPNG_COLOR_TYPE_INDEXED);
  struct spng_plte plte = {};
  plte.n_entries = uint32_t(image.colours);
  for (int i = 0; i < image.colours; ++i) {
    plte.entries[i].red = image.palette[i * 3];
    plte.entries[i].green = image.palette[i * 3 + 1];
    plte.entries[i].blue = image.palette[i * 3 + 2];
  }
  if (spng_set_ihdr(encoder.ctx, &ihdr) || spng_set_plte(encoder.ctx, &plte)) return false;
  return EncodeAndWrite(encoder, path, image.index.data(), image.index.size());
}
