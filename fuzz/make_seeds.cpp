// Writes the seed corpora of the fuzz targets: hand-made files at the edges
// each reader has to survive, and the generated data files sorted to the
// targets that read them.
//   make_seeds OUT_DIR [DATA_DIR]
// OUT_DIR/<target>/<seed> for every target of harness.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "s3m_fixture.h"
#include "support/pcx_fixture.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Root of the output tree. Write joins each target and seed name to it, so main sets it before any
// seed function runs.
fs::path Out;

// A second seed with the same target and name replaces the first, so names must be distinct within
// a target. Empty `bytes` still leaves a file, of length 0.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(Out / target);
  std::ofstream f(Out / target / name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The stream-buffer iterators take the bytes raw, whitespace included. A file that can't be opened
// comes back as an empty vector.
Bytes Read(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Overwrites two bytes in place, low byte first. `at + 1` must lie inside `b`, as the index is not
// checked.
void Put16(Bytes& b, size_t at, int v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Appends the low 16 bits, low byte first: 0xABCD goes out as CD AB and -5 as FB FF.
void Push16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// ---- PCX ----------------------------------------------------------------------

// Header, data as it stands, marker and a palette of (i * 5) mod 256 over
// its 768 bytes.
Bytes Pcx(int y_max, int bytes_per_line, const Bytes& data, uint8_t marker = 12) {
  // Built on the first call and shared by every later one.
  static const pcx_fixture::Palette palette =
      pcx_fixture::MakePalette([](int i, int c) { return (i * 3 + c) * 5; });
  return pcx_fixture::File(int16_t(y_max), int16_t(bytes_per_line), data, palette, marker);
}

// Pixels as the loaders read them: a value of 192 or more, or a repeat
// within a row, goes out as a run.
using pcx_fixture::Encode;

Bytes Picture(int width, int height) {
  Bytes p;
  // Seven equal pixels in a row give Encode repeats to pack, and the sum reaches 192 and more: at
  // x = 319, y = 199 it is 135 + 199 = 334, stored as 78.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.push_back(uint8_t((x / 7) * 3 + y));
  return p;
}

// Literal pixels only (each below 192), so the file is exactly this long.
Bytes PcxOfSize(size_t size, int y_max, int bytes_per_line) {
  // 897 is the 128-byte header, the marker and the 768-byte palette. `size` must be at least that,
  // or the unsigned subtraction wraps.
  Bytes data(size - 897);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 191);
  return Pcx(y_max, bytes_per_line, data);
}

void PcxSeeds(const std::string& target) {
  Write(target, "plain-320x200", Pcx(199, 320, Encode(Picture(320, 200), 320)));
  Write(target, "texture-256x256", Pcx(255, 256, Encode(Picture(256, 256), 256)));
  Write(target, "wide-340x210", Pcx(209, 340, Encode(Picture(340, 210), 340)));
  Bytes past_end = Encode(Picture(320, 20), 320);
  past_end.push_back(0xC5);  // a run whose value byte is the marker
  Write(target, "run-past-end", Pcx(199, 320, past_end));
  // Each pair FF FF is a run of 63, longer than six rows of 10 bytes. The 100 pairs make 6300
  // pixels where 31 rows hold 310.
  Write(target, "runs-past-rows", Pcx(30, 10, Bytes(200, 0xFF)));
  // 0xC0 is a run of length zero. The last one has no value byte of its own, so the marker stands
  // where that byte would be.
  Write(target, "count-zero-runs", Pcx(10, 32, Bytes{0xC0, 1, 0xC0, 2, 0xC0, 3, 7, 0xC0}));
  Write(target, "ymax-32767", Pcx(32767, 320, Encode(Picture(320, 40), 320)));
  Write(target, "ymax-minus-1", Pcx(-1, 320, Encode(Picture(320, 10), 320)));
  Write(target, "bytesperline-0", Pcx(199, 0, Encode(Picture(320, 10), 320)));
  Write(target, "bytesperline-minus-5", Pcx(199, -5, Encode(Picture(320, 10), 320)));
  Write(target, "bytesperline-minus-32768", Pcx(199, -32768, Encode(Picture(320, 10), 320)));
  Write(target, "bytesperline-30000", Pcx(20, 30000, Bytes(4000, 0xFF)));
  // The largest size both signed words can state, 32768 rows of 32767 bytes, against data for only
  // 1500 runs of 63.
  Write(target, "bytesperline-32767", Pcx(32767, 32767, Bytes(3000, 0xFF)));
  Write(target, "no-marker", Pcx(199, 320, Encode(Picture(320, 200), 320), 0x0B));
  // The uncut file is 997 bytes, so resize only shortens it. 67 ends between the two bytes of
  // BytesPerLine, 127 is one short of the header, and 896 one short of header, marker and palette.
  for (size_t size : {0, 1, 10, 67, 127, 128, 500, 896}) {
    Bytes f = Pcx(199, 320, Bytes(100, 1));
    f.resize(size);
    Write(target, "short-" + std::to_string(size), f);
  }
  Write(target, "exactly-897", Pcx(199, 320, {}));
  // The edges are of file length (64000) and of data length: 64897 and 64898 leave 64000 and 64001
  // data bytes. 128898 leaves 128001, the most for which RunReadPcx still compares pixels; 130000
  // is beyond it.
  for (size_t size : {63999, 64000, 64001, 64897, 64898, 128897, 128898, 130000})
    Write(target, "size-" + std::to_string(size), PcxOfSize(size, 399, 320));
}

void PaletteSeeds() {
  const std::string t = "pcx_palette";
  Write(t, "plain", Pcx(0, 1, Bytes{1}));
  Write(t, "no-marker", Pcx(0, 1, Bytes{1}, 0));
  Write(t, "exactly-897", Pcx(0, 1, {}));
  for (size_t size : {0, 10, 128, 768, 769, 896}) {
    Bytes f = Pcx(0, 1, {});
    f.resize(size);
    Write(t, "short-" + std::to_string(size), f);
  }
  // The pixel bytes equal the marker, so the value 12 also turns up ahead of the marker's own
  // place.
  Bytes bright = Pcx(0, 1, Bytes(100, 12));
  // The palette is the last 768 bytes. It starts at offset 229 of 997, an odd index, so the
  // components run 255, 3, 255, 3 and so on.
  for (size_t i = bright.size() - 768; i < bright.size(); ++i) bright[i] = i % 2 ? 255 : 3;
  Write(t, "components-255-and-3", bright);
}

// ---- Tunnel map -------------------------------------------------------------------

void TunnelSeeds() {
  // Sizes around one, two and three times 65535, since RunTunnelMap reads the file into three
  // planes: 196605 is exactly three, with one byte less and one more beside it.
  for (size_t size : {0, 1, 65534, 65535, 65536, 131069, 131070, 196604, 196605, 196606}) {
    Bytes map(size);
    for (size_t i = 0; i < size; ++i) map[i] = uint8_t(i * 13 + i / 320);
    Write("tunnel_map", "size-" + std::to_string(size), map);
  }
  Write("tunnel_map", "all-255", Bytes(196605, 0xFF));
}

// ---- Light ------------------------------------------------------------------------

Bytes LightInput(size_t palette, size_t table, uint8_t fill) {
  Bytes b;
  Push16(b, int(palette));
  for (size_t i = 0; i < palette; ++i) b.push_back(fill ? fill : uint8_t(i % 64));
  // Mixing in the high byte makes successive 256-byte stretches differ: entry 0 is 0, entry 256 is
  // 1.
  for (size_t i = 0; i < table; ++i) b.push_back(fill ? fill : uint8_t(i ^ (i >> 8)));
  return b;
}

void LightSeeds() {
  const std::string t = "light";
  Write(t, "whole", LightInput(768, 65535, 0));
  Write(t, "palette-767", LightInput(767, 65535, 0));
  Write(t, "palette-0", LightInput(0, 65535, 0));
  Write(t, "palette-769", LightInput(769, 65535, 0));
  Write(t, "table-65534", LightInput(768, 65534, 0));
  Write(t, "table-0", LightInput(768, 0, 0));
  Write(t, "table-65536", LightInput(768, 65536, 0));
  Write(t, "all-255", LightInput(768, 65535, 0xFF));
  // Without even the length word, RunLight takes a palette length of 0 and writes both data files
  // empty.
  Write(t, "empty", {});
}

// ---- Object file --------------------------------------------------------------------

struct Object {
  std::vector<int> vertices;  // x, y, z
  // Vertex numbers count from 1, as Ring produces them.
  std::vector<int> faces;     // a, b, c
};

// `frame` goes in the word the reader passes over; the fuzz run draws
// that frame of the scene.
Bytes ObjectFile(const Object& o, int vertex_count, int face_count, int marker, int frame = 0) {
  Bytes b;
  Push16(b, frame);
  Push16(b, vertex_count);
  Push16(b, face_count);
  for (int v : o.vertices) Push16(b, v);
  Push16(b, marker);
  for (int f : o.faces) Push16(b, f);
  return b;
}

// Takes the counts from the vectors, three numbers to an entry, so header and contents agree.
Bytes ObjectFile(const Object& o, int marker = 0xABCD) {
  return ObjectFile(o, int(o.vertices.size() / 3), int(o.faces.size() / 3), marker);
}

// A ring of `around` x `across` vertices, two faces per quad.
Object Ring(int around, int across, int scale) {
  Object o;
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) {
      double a = i * 6.283185307179586 / around, b = j * 6.283185307179586 / across;
      // `a` goes round the ring and `b` round its tube. The radius runs from scale / 3 to scale
      // and z within scale / 3 either way: for 120, 40 to 120 and -40 to 40.
      double r = scale * (2 + std::cos(b)) / 3;
      o.vertices.insert(o.vertices.end(), {int(r * std::cos(a)), int(r * std::sin(a)),
                                           int(scale * std::sin(b) / 3)});
    }
  }
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) {
      // The remainders close the surface in both directions. In Ring(12, 6) the last quad, i = 11
      // and j = 5, has p = 72, q = 6, p1 = 67 and q1 = 1.
      int p = i * across + j + 1, q = ((i + 1) % around) * across + j + 1;
      int p1 = i * across + (j + 1) % across + 1;
      int q1 = ((i + 1) % around) * across + (j + 1) % across + 1;
      o.faces.insert(o.faces.end(), {p, q, q1, p, q1, p1});
    }
  }
  return o;
}

void ObjectSeeds() {
  const std::string t = "torus_object";
  Object ring = Ring(12, 6, 120);
  Write(t, "ring", ObjectFile(ring));
  const int vertices = int(ring.vertices.size() / 3), faces = int(ring.faces.size() / 3);
  // RunTorusObject draws the stored word modulo 181, plus 1, so the name carries the drawn frame.
  // 141 is the last frame before the torus slides down, 181 the last of all.
  for (int frame : {44, 89, 140, 180})
    Write(t, "ring-frame-" + std::to_string(frame + 1),
          ObjectFile(ring, vertices, faces, 0xABCD, frame));
  Write(t, "counts-0", ObjectFile({}, 0, 0, 0xABCD));
  Write(t, "counts-negative", ObjectFile({}, -1, -5, 0xABCD));
  Object big = Ring(50, 25, 150);  // 1250 vertices, 2500 faces
  Write(t, "faces-2500", ObjectFile(big));
  Write(t, "vertex-count-2501", ObjectFile(ring, 2501, 144, 0xABCD));
  Write(t, "face-count-2501", ObjectFile(ring, 72, 2501, 0xABCD));
  // The ring's 72 vertices are numbered 1 to 72, so 0 and 73 are the nearest numbers outside; -1
  // is stored as 0xFFFF.
  for (int bad : {0, 9999, -1, 73}) {
    Object o = ring;
    o.faces[7] = bad;
    Write(t, "vertex-" + std::to_string(bad), ObjectFile(o));
  }
  // Near misses of 0xABCD: one less, and its two bytes swapped. The names show the values in
  // decimal.
  for (int marker : {0, 0xABCC, 0xCDAB, 0xFFFF})
    Write(t, "marker-" + std::to_string(marker), ObjectFile(ring, marker));
  Bytes whole = ObjectFile(ring);
  // The ring's vertices end at 6 + 72 * 6 = 438, so the last three sizes stop before the marker,
  // halfway through it, and 100 bytes into the faces: 16 whole faces and 4 bytes of the next.
  for (size_t size : {0, 1, 3, 5, 6, 7, 100, 6 + 72 * 6, 6 + 72 * 6 + 1, 6 + 72 * 6 + 2 + 100}) {
    Bytes cut(whole.begin(), whole.begin() + long(std::min(size, whole.size())));
    Write(t, "cut-" + std::to_string(size), cut);
  }
  Object far = ring;
  for (size_t i = 0; i < far.vertices.size(); ++i) far.vertices[i] = (i % 2 ? 32767 : -32768);
  Write(t, "coordinates-extreme", ObjectFile(far));
  Object flat = ring;
  // `i - i % 3` is the face's first corner, which is copied onto itself before the other two read
  // it, so each face becomes a, a, a.
  for (size_t i = 0; i < flat.faces.size(); ++i) flat.faces[i] = flat.faces[i - i % 3];
  Write(t, "faces-degenerate", ObjectFile(flat));
  Object near = Ring(12, 6, 2000);
  Write(t, "ring-too-near", ObjectFile(near));
}

// ---- Module ------------------------------------------------------------------------------

void ModuleSeeds() {
  const std::string t = "sound_module";
  Bytes tiny = TinyS3m(2);
  Write(t, "tiny", tiny);
  for (size_t size : {0, 10, 48, 96, 200}) {
    Bytes cut(tiny.begin(), tiny.begin() + long(std::min(size, tiny.size())));
    Write(t, "cut-" + std::to_string(size), cut);
  }
  Bytes half(tiny.begin(), tiny.begin() + long(tiny.size() / 2));
  Write(t, "cut-half", half);
  Bytes unsigned_tag = tiny;
  // In the S3M header the "SCRM" tag starts at offset 44; the order count is at 32 and the pattern
  // count at 36, which the next two seeds change.
  unsigned_tag[44] = 'X';
  Write(t, "no-scrm", unsigned_tag);
  Bytes no_orders = tiny;
  Put16(no_orders, 32, 0);
  Write(t, "orders-0", no_orders);
  Bytes many = tiny;
  // Only the count changes; no pattern data is added to match it.
  Put16(many, 36, 300);
  Write(t, "patterns-300", many);
  Write(t, "not-a-module", Bytes(1000, 0x41));
}

// ---- Generated data files -------------------------------------------------------------------

void DataSeeds(const fs::path& data) {
  // A missing directory is passed over quietly, and the hand-made seeds stay as written.
  if (!fs::is_directory(data)) return;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    Bytes bytes = Read(entry.path());
    if (ext == ".pcx") {
      // One picture serves all four PCX targets. The "data-" prefix keeps these seeds apart from
      // the hand-made names.
      for (const char* t : {"pcx_load", "pcx_load_clipped", "pcx_read", "pcx_palette"})
        Write(t, "data-" + name, bytes);
    } else if (ext == ".raw") {
      Write("tunnel_map", "data-" + name, bytes);
    } else if (ext == ".psv") {
      Write("torus_object", "data-" + name, bytes);
    } else if (ext == ".s3m") {
      Write("sound_module", "data-" + name, bytes);
    }
  }
  // The light target takes both files as one input, so a seed is made only when the pair is
  // present, in LightInput's layout.
  if (fs::exists(data / "light.pal") && fs::exists(data / "light.out")) {
    Bytes pal = Read(data / "light.pal"), out = Read(data / "light.out");
    Bytes b;
    Push16(b, int(pal.size()));
    b.insert(b.end(), pal.begin(), pal.end());
    b.insert(b.end(), out.begin(), out.end());
    Write("light", "data-light", b);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_seeds OUT_DIR [DATA_DIR]\n");
    return 64;
  }
  Out = argv[1];
  // These three targets share one set of pictures; "pcx_palette" gets its own from PaletteSeeds.
  for (const char* t : {"pcx_load", "pcx_load_clipped", "pcx_read"}) PcxSeeds(t);
  PaletteSeeds();
  TunnelSeeds();
  LightSeeds();
  ObjectSeeds();
  ModuleSeeds();
  if (argc > 2) DataSeeds(argv[2]);
  return 0;
}
