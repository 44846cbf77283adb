// The tunnel machinery: map reader, texture warp, tunnel painter and the
// palette dimmer, shared by both tunnel scenes.
#include "scenes/tunnel.h"

#include <string>

#include "gfx/gfx.h"
#include "platform/machine.h"

namespace tunnel {

// ---- Tunnel map ---------------------------------------------------------------

// One plane read: anything short of a whole plane is the runtime's
// read-past-end stop, naming the map and how far it got.
static void ReadMapPlane(DataFile* file, const char* name, uint8_t* plane, uint32_t& total) {
  uint32_t got = FileRead(file, plane, kMapPlaneBytes);
  total += got;
  if (got == kMapPlaneBytes) return;
  FileClose(file);
  RunError(100, name,
           "the tunnel map ends after " + std::to_string(total) + " bytes, " +
               std::to_string(kMapFileBytes) + " are needed");
}

void ReadTunnelMap(const char* name, uint8_t* column_plane, uint8_t* row_plane,
                   uint8_t* spare_plane) {
  DataFile* file = FileOpen(name);
  if (!file) RunError(2, name, std::string("cannot open the tunnel map: ") + FileOpenFailure());
  uint32_t total = 0;
  ReadMapPlane(file, name, column_plane, total);
  ReadMapPlane(file, name, row_plane, total);
  ReadMapPlane(file, name, spare_plane, total);
  FileClose(file);
}

// ---- Texture warp ---------------------------------------------------------------

// The high byte of a shift table entry is the shift, 0..255 texels.
static inline uint8_t Shift(uint16_t entry) { return uint8_t(entry >> 8); }

// Offset 65535 has no storage and reads texel 65534 instead; no offset is
// larger, so the rule is a minimum, which the compiler does eight at a time.
static inline uint16_t Stored(uint16_t offset) { return offset < kLastTexel ? offset : kLastTexel; }

// Each row is done in two passes: its 256 offsets worked out together, then
// its texels looked up, so the sums run eight or sixteen to an instruction
// and the reads have nothing else in their way.
void WarpTexture(uint8_t* destination, const uint8_t* source, const uint16_t* column_table,
                 const uint16_t* row_table, int16_t phase_u, int16_t phase_v) {
  // The row shift depends only on the destination column: look the 256 of
  // them up once for the whole texture.
  uint8_t row_shift[kShiftEntries];
  for (int k = 0; k < kShiftEntries; ++k) row_shift[k] = Shift(row_table[uint8_t(phase_v - k)]);
  const uint8_t* __restrict const texels = source;
  uint8_t* __restrict const warped = destination;
  uint16_t offset[256];
  for (int r = 0; r < 256; ++r) {
    const uint8_t column_shift = Shift(column_table[uint8_t(phase_u - r)]);
    for (int k = 0; k < 256; ++k) {
      offset[k] = Stored(uint16_t(uint8_t(row_shift[k] - r) << 8 | uint8_t(column_shift - k)));
    }
    // The last texel has no storage: what is computed for it lands on
    // texel 65534, after that texel's own value.
    const int columns = r == 255 ? 255 : 256;
    uint8_t* __restrict const out = warped + r * 256;
    for (int k = 0; k < columns; ++k) out[k] = texels[offset[k]];
    if (columns == 255) warped[kLastTexel] = texels[offset[255]];
  }
}

// ---- Tunnel painter ----------------------------------------------------------------

// Kept quirk: row 0 and column 319 are never painted, so whatever was drawn
// there (a caption's or the logo's top row) stays. As in the warp, a row's
// offsets are worked out in one pass and its texels read in the next.
void RenderTunnel(uint8_t* frame, const uint8_t* texture, const uint8_t* column_plane,
                  const uint8_t* row_plane, int32_t scroll) {
  const uint8_t shift = uint8_t(scroll);
  const uint8_t* __restrict const texels = texture;
  uint8_t* __restrict const painted = frame;
  constexpr int kColumns = kScreenWidth - 1;
  uint16_t offset[kColumns];
  for (int y = 1; y < kScreenHeight; ++y) {
    const int o = y * kScreenWidth;
    const uint8_t* const rows = row_plane + o;
    const uint8_t* const columns = column_plane + o;
    for (int x = 0; x < kColumns; ++x) {
      offset[x] = Stored(uint16_t(uint8_t(rows[x] + shift) << 8 | columns[x]));
    }
    uint8_t* __restrict const out = painted + o;
    for (int x = 0; x < kColumns; ++x) out[x] = texels[offset[x]];
  }
}

// ---- Palette dimmer ------------------------------------------------------------------

// The colours as they were on the display when the dimmer was called.
static uint8_t DimSource[256 * 3];

// Kept quirk: each call scales what the last one left, so the dimming
// compounds and the screen is nearly black ten frames into the fade.
void DimPalette(uint16_t level) {
  for (int i = 0; i < 256; ++i) {
    GetColor(int16_t(i), DimSource[i * 3], DimSource[i * 3 + 1], DimSource[i * 3 + 2]);
  }
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = DimSource + i * 3;
    SetColor(int16_t(i), uint8_t(uint16_t(c[0] * level) / 64), uint8_t(uint16_t(c[1] * level) / 64),
             uint8_t(uint16_t(c[2] * level) / 64));
  }
}

}  // namespace tunnel
