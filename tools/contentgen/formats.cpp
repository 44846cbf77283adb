// ZSoft PCX and Scream Tracker 3 writers.
#include "formats.h"

#include <cstring>

namespace gen {

namespace {

// Little-endian store into bytes that already exist; Append16 is the one that grows the buffer.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v & 255);
  b[at + 1] = uint8_t((v >> 8) & 255);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
void Append16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v & 255));
  b.push_back(uint8_t((v >> 8) & 255));
}
// S3M pointers count 16-byte paragraphs, so whatever they point at has to start on such a
// boundary.
void PadTo16(Bytes& b) {
  while (b.size() % 16 != 0) b.push_back(0);
}

}  // namespace

Bytes EncodePcx(const Picture& pic) {
  Bytes out(128, 0);
  out[0] = 10;  // ZSoft
  out[1] = 5;   // version 3.0 with a 256-colour palette
  out[2] = 1;   // run-length encoding
  out[3] = 8;   // bits per pixel per plane
  Put16(out, 4, 0);
  Put16(out, 6, 0);
  // The header holds the last column and row, not the size: 320 wide is stored as 319.
  Put16(out, 8, uint32_t(pic.width - 1));
  Put16(out, 10, uint32_t(pic.height - 1));
  Put16(out, 12, 72);  // square pixels as far as the resolution fields go
  Put16(out, 14, 72);
  out[65] = 1;  // planes
  // PCX lines take an even number of bytes, so an odd width gets one padding pixel of colour 0.
  int bytes_per_line = pic.width + (pic.width & 1);
  Put16(out, 66, uint32_t(bytes_per_line));
  Put16(out, 68, 1);  // colour palette
  for (int y = 0; y < pic.height; ++y) {
    const uint8_t* line = &pic.pixels[size_t(y) * pic.width];
    int x = 0;
    while (x < bytes_per_line) {
      uint8_t v = x < pic.width ? line[x] : 0;
      int run = 1;
      // Only six bits are left for the count, so longer runs are split at 63.
      while (x + run < bytes_per_line && run < 63) {
        uint8_t w = x + run < pic.width ? line[x + run] : 0;
        if (w != v) break;
        ++run;
      }
      // A lone value from 0xC0 up would read back as a run count, so it is written as a run of
      // one: 0xC5 becomes 0xC1 0xC5. Lower single values go out bare.
      if (run > 1 || v >= 0xC0) {
        out.push_back(uint8_t(0xC0 | run));
      }
      out.push_back(v);
      x += run;
    }
  }
  out.push_back(12);
  for (const Rgb& c : pic.palette) {
    out.push_back(uint8_t((c.r << 2) | (c.r >> 4)));
    out.push_back(uint8_t((c.g << 2) | (c.g >> 4)));
    out.push_back(uint8_t((c.b << 2) | (c.b >> 4)));
  }
  return out;
}

Bytes EncodeS3m(const S3mModule& mod) {
  // The order list gets at least one 0xFF as its end mark and is rounded up to an even length: 5
  // orders take 6 bytes, 6 orders take 8.
  const size_t ord_num = mod.orders.size() + 1 + ((mod.orders.size() + 1) & 1);
  const size_t ins_num = mod.samples.size();
  const size_t pat_num = mod.patterns.size();

  Bytes out(96, 0);
  // Copying at most 27 characters leaves the 28th byte of the field as its terminating zero.
  std::strncpy(reinterpret_cast<char*>(out.data()), mod.title.c_str(), 27);
  out[28] = 0x1A;
  out[29] = 16;  // module type: ST3
  Put16(out, 32, uint32_t(ord_num));
  Put16(out, 34, uint32_t(ins_num));
  Put16(out, 36, uint32_t(pat_num));
  Put16(out, 38, 0);       // flags
  Put16(out, 40, 0x1320);  // tracker version
  Put16(out, 42, 2);       // unsigned samples
  std::memcpy(&out[44], "SCRM", 4);
  out[48] = mod.global_volume;
  out[49] = mod.speed;
  out[50] = mod.tempo;
  out[51] = mod.master_volume;
  out[52] = 0;     // no ultra-click removal
  out[53] = 0xFC;  // channel pans follow
  // Left channels are numbered from 0 and right ones from 8, so the first four become 0, 8, 1, 9;
  // 0xFF switches a channel off.
  for (int c = 0; c < 32; ++c) {
    if (c < mod.channels) {
      // Alternate left and right hardware channels.
      out[64 + c] = uint8_t((c & 1) ? 8 + c / 2 : c / 2);
    } else {
      out[64 + c] = 0xFF;
    }
  }
  for (uint8_t o : mod.orders) out.push_back(o);
  while (out.size() < 96 + ord_num) out.push_back(0xFF);

  // Both pointer tables are reserved as zeros here and filled in as each header and pattern finds
  // its place. Their position right after the orders is fixed by the format, with the pans
  // following.
  const size_t ins_ptrs = out.size();
  out.resize(out.size() + 2 * ins_num, 0);
  const size_t pat_ptrs = out.size();
  out.resize(out.size() + 2 * pat_num, 0);
  for (int c = 0; c < 32; ++c) {
    uint8_t pan = c < int(mod.pans.size()) ? mod.pans[c] : 8;
    // Bit 0x20 marks the pan as set; channels without one get 8, near the middle.
    out.push_back(uint8_t(0x20 | (pan & 15)));
  }

  // Sample headers; the data pointers are filled in once the data is laid out.
  std::vector<size_t> headers;
  for (size_t i = 0; i < ins_num; ++i) {
    PadTo16(out);
    headers.push_back(out.size());
    // The pointer is a 16-bit paragraph number, so headers and patterns must start below 1 MiB.
    Put16(out, ins_ptrs + 2 * i, uint32_t(out.size() / 16));
    const S3mSample& s = mod.samples[i];
    Bytes h(80, 0);
    h[0] = 1;
    std::string dos = s.name.substr(0, 8);
    for (char& ch : dos) {
      if (ch == ' ') ch = '_';
    }
    std::memcpy(&h[1], dos.data(), dos.size());
    // Length and loop points count samples, not bytes, although each sample takes two.
    Put32(h, 0x10, uint32_t(s.data.size()));
    Put32(h, 0x14, s.loop ? s.loop_begin : 0);
    Put32(h, 0x18, s.loop ? s.loop_end : 0);
    h[0x1C] = s.volume;
    h[0x1E] = 0;
    h[0x1F] = uint8_t((s.loop ? 1 : 0) | 4);  // 16-bit data
    Put32(h, 0x20, s.c2spd);
    std::strncpy(reinterpret_cast<char*>(&h[0x30]), s.name.c_str(), 27);
    std::memcpy(&h[0x4C], "SCRS", 4);
    out.insert(out.end(), h.begin(), h.end());
  }

  // Patterns.
  for (size_t p = 0; p < pat_num; ++p) {
    PadTo16(out);
    Put16(out, pat_ptrs + 2 * p, uint32_t(out.size() / 16));
    Bytes packed;
    for (const auto& row : mod.patterns[p].rows) {
      for (int c = 0; c < 32; ++c) {
        const S3mCell& cell = row[c];
        // One byte carries the channel in its low five bits and flags for what follows: note and
        // volume on channel 3 give 0x63, then note, instrument, volume. Empty cells write nothing,
        // and a 0 ends the row.
        uint8_t what = 0;
        if (cell.note != 0xFF || cell.instrument != 0) what |= 0x20;
        if (cell.volume != 0xFF) what |= 0x40;
        if (cell.command != 0) what |= 0x80;
        if (what == 0) continue;
        packed.push_back(uint8_t(what | c));
        if (what & 0x20) {
          packed.push_back(cell.note);
          packed.push_back(cell.instrument);
        }
        if (what & 0x40) packed.push_back(cell.volume);
        if (what & 0x80) {
          packed.push_back(cell.command);
          packed.push_back(cell.info);
        }
      }
      packed.push_back(0);
    }
    // The stored length includes its own two bytes.
    Append16(out, uint32_t(packed.size() + 2));
    out.insert(out.end(), packed.begin(), packed.end());
  }

  // Sample data, 16-bit signed stored as unsigned.
  for (size_t i = 0; i < ins_num; ++i) {
    PadTo16(out);
    uint32_t para = uint32_t(out.size() / 16);
    // Sample pointers have 24 bits, the high byte first and then the low word, so sample data may
    // lie beyond the reach of the other pointers.
    out[headers[i] + 0x0D] = uint8_t(para >> 16);
    Put16(out, headers[i] + 0x0E, para & 0xFFFF);
    // Flipping the top bit moves the zero line to the middle: -32768 becomes 0, 0 becomes 0x8000.
    // This has to agree with the unsigned setting in the header.
    for (int16_t v : mod.samples[i].data) Append16(out, uint16_t(v) ^ 0x8000u);
  }
  PadTo16(out);
  return out;
}

}  // namespace gen
