// The music: a composed song laid out in S3M patterns, written for the
// demo's tick timeline (speed 6, tempo 125: one row is 0.12 s, 4.2 ticks of
// the 35 Hz frame clock), on the instruments of music_samples.cpp.
#include <string>

#include "generators.h"
#include "music.h"

namespace gen {

namespace {

using namespace song;

const char* kThemeA =
    "A4 . . . C5 . . . E5 . . . D5 . ~C5 . "
    "A4 . . . . . . . C5 . . . A4 . ~G4 . "
    "G4 . . . . . E4 . G4 . . . C5 . . . "
    "B4 . . . . . . . D5 . C5 . B4 . ~G4 . ";
const char* kThemeB =
    "A4 . . . E5 . . . A5 . . . G5 . E5 . "
    "F5 . . . E5 . . . C5 . . . A4 . . . "
    "B4 . . . D5 . . . G5 . . . F5 . ~D5 . "
    "E5 . . . . . . . G#4 . . . B4 . . ^ ";
const char* kThemeDark =
    "D5 . . . . . F5 . A5 . . . G5 . F5 . "
    "E5 . . . . . . . C5 . . . A4 . . . "
    "A#4 . . . D5 . ~F5 . . . . . ";
const char* kThemeLift =
    "C5 . . . A4 . . . F4 . . . A4 . C5 . "
    "D5 . . . B4 . . . G4 . . . B4 . ~D5 . "
    "E5 . . . . . . . C5 . . . E5 . . . "
    "A5 . . . . . . . . . . . G5 . ~E5 . ";
// The closing picture's tune: the theme's first line, then up to the
// note the last chord lands on.
const char* kThemeClose =
    "A4 . . . C5 . . . E5 . . . D5 . ~C5 . "
    "B4 . . . . . D5 . ~E5 . . . . ";

// ------------------------------------------------------------ patterns
//
// One row is 4.2 ticks of the demo's 35 Hz clock. Each pattern below names
// the rows of the song it covers and what is on the screen meanwhile.

// 0: rows 0..63, the first pictures. Pad alone, a slow bell arpeggio.
S3mPattern IntroA() {
  S3mPattern p;
  SectionLevel = 0.55;
  PadBars(p, kMain, 26);
  for (int b = 0; b < 4; ++b) Put(p, b * 16, kChKick, kDrum, kBoom, b == 0 ? 48 : 34);
  ArpBars(p, kMain, 22, 4);
  for (int b = 0; b < 4; ++b) BassHold(p, b * 16, *kMain.bars[b], 30);
  return p;
}

// 1: rows 64..127. The four bands of the third picture land on rows 67,
// 82, 90 and 98 of the song, the ring reveal on 124: a hit on each.
S3mPattern IntroB() {
  S3mPattern p;
  SectionLevel = 0.7;
  PadBars(p, kAnswer, 28);
  ArpBars(p, kAnswer, 24, 2);
  for (int b = 0; b < 4; ++b) BassHold(p, b * 16, *kAnswer.bars[b], 34);
  for (int b = 0; b < 4; ++b) Put(p, b * 16, kChKick, kDrum, kKick, 36 + b * 6);
  const int hits[5] = {3, 18, 26, 34, 60};
  for (int h : hits) Accent(p, h);
  // Hats creep in after the last band.
  for (int r = 36; r < 64; r += 2) Put(p, r, kChHat, kDrum, kClosedHat, 12 + (r - 36) / 2);
  return p;
}

// 2: rows 128..175 (48 rows). The rings open on 128, 132, 137, 141 and
// 145; then the title fades and a roll leads into the groove at row 176.
S3mPattern Rings() {
  S3mPattern p;
  SectionLevel = 0.85;
  const int rings[5] = {0, 4, 9, 13, 17};
  for (int r : rings) {
    Put(p, r, kChKick, kDrum, kKick, 64);
    Crash(p, r, 30);
  }
  Put(p, 16, kChKick, kDrum, kKick, 56);
  for (int r = 24; r < 48; r += 4) Put(p, r, kChKick, kDrum, kKick, 48 + (r - 24) / 2);
  Pads(p, 0, kAm, 30);
  Pads(p, 16, kF, 30);
  Pads(p, 32, kG, 30);
  BassHold(p, 0, kAm, 40);
  BassHold(p, 16, kF, 40);
  BassLine(p, 32, kG, 40, 16, true);
  Arp(p, 16, kF, 24);
  Arp(p, 32, kG, 28);
  for (int r = 20; r < 32; r += 2) Put(p, r, kChHat, kDrum, kClosedHat, 20);
  SnareRoll(p, 32, 16, 20, 58);
  Break(p, 47);
  return p;
}

// 3: rows 176..239, the picture warp: the groove and the theme.
S3mPattern WarpA() {
  S3mPattern p;
  SectionLevel = 0.85;
  Crash(p, 0, 50);
  Groove(p, 0, 4, Beat::kStraight, false);
  PadBars(p, kMain, 22);
  BassBars(p, kMain, 44);
  Melody(p, 0, kThemeA, 38);
  return p;
}

// 4: rows 240..255 (16 rows), one bar of E with a fill.
S3mPattern WarpFill() {
  S3mPattern p;
  SectionLevel = 0.85;
  Groove(p, 0, 1, Beat::kStraight, false);
  Pads(p, 0, kE, 24);
  BassLine(p, 0, kE, 44);
  SnareRoll(p, 8, 8, 30, 60);
  Arp(p, 0, kE, 26);
  LeadRelease(p, 0, 4, 15);
  Break(p, 15);
  return p;
}

// 5: rows 256..279 (24 rows), tunnel one until its picture dims: the
// answer with ghost notes in the drums.
S3mPattern TunnelOne() {
  S3mPattern p;
  SectionLevel = 0.9;
  Crash(p, 0, 52);
  Groove(p, 0, 2, Beat::kGhosts, false);
  PadBars(p, kAnswer, 20, 24);
  BassBars(p, kAnswer, 44, 24);
  ArpBars(p, kAnswer, 30, 1, 24);
  Melody(p, 0, "A4 . . . E5 . . . A5 . . . G5 . E5 . F5 . . . ~E5 . . . ", 36);
  Break(p, 23);
  return p;
}

// 6: rows 280..315 (36 rows), the black wait after tunnel one: the drums
// and bass drop out, the lead fades, the pads turn to the dark harmony of
// the mask and swell in under a soft heartbeat.
S3mPattern WaitOne() {
  S3mPattern p;
  SectionLevel = 0.6;
  LeadRelease(p, 0, 6, 10);
  Release(p, kChBass, 0, 2, 15);
  Heartbeat(p, 36, 10);
  for (int k = 0; k < 3; ++k) {
    Put(p, 0, kChPadA + k, kAnswer.bars[3]->v[k], kPad, 14);
    Put(p, 16, kChPadA + k, kDm.v[k], kPad, 8);
    Slide(p, kChPadA + k, 17, 14, 1);
    Slide(p, kChPadA + k, 32, 4, -4);
  }
  for (int r = 4; r < 36; r += 8) Put(p, r, kChArp, Up(kDm.v[(r / 8) % 3], 24), kPluck, 12);
  Break(p, 35);
  return p;
}

// 7: rows 316..353 (38 rows), the mask scene: darker harmony, half-time
// drums.
S3mPattern Mask() {
  S3mPattern p;
  SectionLevel = 0.85;
  Accent(p, 0, 50);
  HalfTime(p, 0, 3);
  PadBars(p, kDark, 26, 38);
  for (int b = 0; b * 16 < 38; ++b) {
    const Chord& ch = *kDark.bars[b];
    Put(p, b * 16, kChBass, ch.root, kBass, 46);
    if (b % 2 == 1) Fx(p, b * 16, kChBass, 'G', 0x30);
    Put(p, b * 16 + 6, kChBass, ch.root, kBass, 36);
    Put(p, b * 16 + 10, kChBass, Up(ch.root, 12), kBass, 36);
  }
  ArpBars(p, kDark, 24, 2, 38);
  Melody(p, 0, kThemeDark, 34);
  Break(p, 37);
  return p;
}

// 8: rows 354..388 (35 rows), the black wait after the mask: the pads
// alone on the dark chord, bells far off, then a roll into tunnel two.
S3mPattern WaitTwo() {
  S3mPattern p;
  SectionLevel = 0.6;
  LeadRelease(p, 0, 6, 10);
  Release(p, kChBass, 0, 2, 15);
  Heartbeat(p, 35, 10);
  for (int k = 0; k < 3; ++k) {
    Put(p, 0, kChPadA + k, kBb.v[k], kPad, 12);
    Slide(p, kChPadA + k, 1, 10, 1);
    Slide(p, kChPadA + k, 12, 4, -2);
    Put(p, 16, kChPadA + k, kE.v[k], kPad, 16);
    Slide(p, kChPadA + k, 17, 16, 1);
  }
  for (int r = 2; r < 24; r += 6) Put(p, r, kChArp, Up(kBb.v[(r / 6) % 3], 24), kPluck, 12);
  Put(p, 31, kChKick, kDrum, kKick, 40);
  SnareRoll(p, 29, 6, 12, 50);
  BassLine(p, 31, kE, 36, 4);
  Break(p, 34);
  return p;
}

// 9: rows 389..452, tunnel two; its colour 0 flashes on rows 0, 16, 32
// and 48, each a kick here.
S3mPattern TunnelTwo() {
  S3mPattern p;
  SectionLevel = 1.0;
  Accent(p, 0, 52);
  Groove(p, 0, 4, Beat::kDisco);
  for (int b = 1; b < 4; ++b) Crash(p, b * 16, 26);
  PadBars(p, kMain, 20);
  BassBars(p, kMain, 46);
  ArpBars(p, kMain, 30);
  Melody(p, 0, kThemeA, 34);
  return p;
}

// 10: rows 453..510 (58 rows), the torus starts on row 0 of this pattern
// and fades out into the light scene at row 511.
S3mPattern TorusA() {
  S3mPattern p;
  SectionLevel = 1.0;
  Accent(p, 0, 54);
  Groove(p, 0, 4, Beat::kBroken, false);
  PadBars(p, kAnswer, 22, 58);
  BassBars(p, kAnswer, 46, 58);
  ArpBars(p, kAnswer, 22, 2, 58);
  Melody(p, 0, kThemeB, 38);
  SnareRoll(p, 50, 8, 30, 62);
  Break(p, 57);
  return p;
}

// 11: rows 511..574, the light scene: the climax, every part at once,
// crashes on the bars and open hats.
S3mPattern LightA() {
  S3mPattern p;
  SectionLevel = 1.2;
  Accent(p, 0, 58);
  Groove(p, 0, 4, Beat::kDisco);
  for (int b = 1; b < 4; ++b) Crash(p, b * 16, 34);
  PadBars(p, kLift, 24);
  BassBars(p, kLift, 46);
  ArpBars(p, kLift, 30);
  Melody(p, 0, kThemeLift, 40);
  return p;
}

// 12: rows 575..583 (9 rows), the light scene fading: the drums stop, the
// chord rings on and a roll leads to the closing picture.
S3mPattern LightOut() {
  S3mPattern p;
  SectionLevel = 0.95;
  Put(p, 0, kChKick, kDrum, kKick, 60);
  Pads(p, 0, kE, 24, 9);
  BassHold(p, 0, kE, 40);
  Arp(p, 0, kE, 22, 1, 9);
  LeadRelease(p, 0, 4, 15);
  SnareRoll(p, 3, 6, 20, 56);
  Break(p, 8);
  return p;
}

// 13: rows 584..612 (29 rows), the closing picture until its fade: the
// theme once more, rising to the last chord.
S3mPattern Greetings() {
  S3mPattern p;
  SectionLevel = 0.95;
  Crash(p, 0, 48);
  Groove(p, 0, 2, Beat::kStraight, false);
  PadBars(p, kMain, 24, 29);
  BassBars(p, kMain, 42, 29);
  ArpBars(p, kMain, 24, 2, 29);
  Melody(p, 0, kThemeClose, 36);
  SnareRoll(p, 21, 8, 24, 62);
  Break(p, 28);
  return p;
}

// 14: rows 613..660 (48 rows), the ending: one last hit on the chord as
// the closing picture starts to fade, and its tail dying away before the
// picture is gone.
S3mPattern Ending() {
  S3mPattern p;
  SectionLevel = 1.0;
  Put(p, 0, kChKick, kDrum, kBoom, 64);
  Put(p, 0, kChSnare, kDrum, kSnare, 56);
  Crash(p, 0, 60);
  // The cymbal and the boom ring for a second, then are damped.
  Release(p, kChFx, 8, 8, 8);
  Release(p, kChKick, 8, 6, 10);
  for (int k = 0; k < 3; ++k) {
    Put(p, 0, kChPadA + k, kAm.v[k], kPad, 36);
    Release(p, kChPadA + k, 1, 12, 4);
  }
  Put(p, 0, kChBass, kAm.root, kBass, 50);
  Release(p, kChBass, 1, 10, 5);
  Melody(p, 0, "A4", 48);
  LeadRelease(p, 1, 12, 5);
  Put(p, 1, kChArp, Up(kAm.v[2], 12), kPluck, 20);
  // The heart stops: two last soft beats after the demo has ended.
  Put(p, 16, kChKick, kDrum, kBoom, 12);
  Put(p, 32, kChKick, kDrum, kBoom, 6);
  Break(p, 47);
  return p;
}

// 15: rows 661..724, a quiet coda for whoever plays the module on: pads
// and bells over the answer, the lead far off.
S3mPattern CodaA() {
  S3mPattern p;
  SectionLevel = 0.85;
  Heartbeat(p, 64, 24);
  PadBars(p, kAnswer, 24);
  for (int b = 0; b < 4; ++b) BassHold(p, b * 16, *kAnswer.bars[b], 34);
  ArpBars(p, kAnswer, 22, 2);
  Melody(p, 0, kThemeB, 22, false);
  return p;
}

// 16: rows 725..788, pad and bells fading before the song starts again.
S3mPattern CodaB() {
  S3mPattern p;
  SectionLevel = 0.85;
  PadBars(p, kMain, 26);
  ArpBars(p, kMain, 22, 4);
  for (int b = 0; b < 4; ++b) BassHold(p, b * 16, *kMain.bars[b], 30);
  for (int b = 0; b < 4; ++b) Put(p, b * 16, kChKick, kDrum, kBoom, 48 - b * 8);
  for (int k = 0; k < 3; ++k) Slide(p, kChPadA + k, 32, 30, -1);
  return p;
}

}  // namespace

Bytes MakeMusic() {
  S3mModule mod;
  mod.title = "Tamrisko";
  mod.channels = kChannels;
  mod.speed = 6;
  mod.tempo = 125;
  mod.global_volume = 64;
  mod.master_volume = 0xB0;
  mod.pans = {7, 7, 10, 7, 3, 8, 12, 5, 10, 7, 10};
  mod.samples = song::Instruments();
  mod.patterns = {IntroA(),  IntroB(), Rings(),    WarpA(),     WarpFill(), TunnelOne(), WaitOne(), Mask(),  WaitTwo(),
                  TunnelTwo(), TorusA(), LightA(), LightOut(), Greetings(), Ending(),    CodaA(),   CodaB()};
  for (size_t i = 0; i < mod.patterns.size(); ++i) mod.orders.push_back(uint8_t(i));
  return EncodeS3m(mod);
}

}  // namespace gen
