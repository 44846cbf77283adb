// The music: instruments synthesised here and a composed song laid out in
// S3M patterns, written for the demo's tick timeline (speed 6, tempo 125:
// one row is 0.12 s, 4.2 ticks of the 35 Hz frame clock).
#include <cstdlib>
#include <string>

#include "formats.h"
#include "generators.h"

namespace gen {

namespace {

// ---------------------------------------------------------------- samples

constexpr int kRate = 44100;
// Tonal samples repeat every kPeriod sample frames, so loops of whole
// periods are seamless; C-4 then plays at 261.6 Hz with this C2Spd.
constexpr int kPeriod = 168;
constexpr uint32_t kTonalC2Spd = 43953;  // 261.6256 * 168

std::vector<int16_t> ToPcm(const std::vector<double>& v, double peak) {
  double m = 1e-9;
  for (double s : v) m = std::max(m, std::abs(s));
  std::vector<int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = int16_t(RoundInt(v[i] / m * peak * 32767.0));
  return out;
}

// White noise in -1..1 from the hash.
double Noise(uint32_t i, uint32_t seed) { return HashUnit(i, 0, seed) * 2.0 - 1.0; }

S3mSample Kick() {
  int n = int(kRate * 0.42);
  std::vector<double> v(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double f = 44.0 + 120.0 * std::exp(-t / 0.028) + 40.0 * std::exp(-t / 0.006);
    phase += 2 * kPi * f / kRate;
    double body = std::sin(phase) * std::exp(-t / 0.24);
    double click = Noise(uint32_t(i), 11) * std::exp(-t / 0.0025) * 0.35;
    double s = body + click;
    v[i] = std::tanh(s * 1.6) * Smooth(0.0, 0.03, 0.42 - t);
  }
  return {"Kick", ToPcm(v, 0.97), false, 0, 0, 64, uint32_t(kRate)};
}

S3mSample Snare() {
  int n = int(kRate * 0.30);
  std::vector<double> v(n);
  double lp = 0, phase = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double w = Noise(uint32_t(i), 23);
    lp += (w - lp) * 0.55;
    double noise = (w - lp * 0.6) * std::exp(-t / 0.075);
    phase += 2 * kPi * (185.0 + 60.0 * std::exp(-t / 0.01)) / kRate;
    double tone = std::sin(phase) * std::exp(-t / 0.045);
    v[i] = std::tanh((noise * 0.8 + tone * 0.7) * 1.4);
  }
  return {"Snare", ToPcm(v, 0.95), false, 0, 0, 64, uint32_t(kRate)};
}

S3mSample Hat(bool open) {
  double len = open ? 0.34 : 0.07;
  int n = int(kRate * len);
  std::vector<double> v(n);
  double prev = 0, prev2 = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    // Metallic: a few square partials at inharmonic ratios plus noise.
    double metal = 0;
    const double ratios[6] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};
    for (double r : ratios) metal += (std::sin(2 * kPi * 410.0 * r * t) > 0 ? 1.0 : -1.0);
    double w = Noise(uint32_t(i), open ? 37 : 31) + metal * 0.12;
    double hp = w - 2 * prev + prev2;  // second difference: a bright high-pass
    prev2 = prev;
    prev = w;
    double env = std::exp(-t / (open ? 0.11 : 0.018)) * Smooth(0.0, 0.004, len - t);
    v[i] = hp * env;
  }
  return {open ? "OpenHat" : "ClosedHat", ToPcm(v, 0.8), false, 0, 0, 64, uint32_t(kRate)};
}

// A periodic tone of kPeriod frames built from harmonics; `bright` adds
// upper harmonics that can fade out over the attack.
double Harmonics(int i, const std::vector<double>& amps, int cycles_per_period = 1) {
  double s = 0;
  for (size_t h = 0; h < amps.size(); ++h) {
    s += amps[h] * std::sin(2 * kPi * double((h + 1) * cycles_per_period) * i / kPeriod);
  }
  return s;
}

S3mSample Bass() {
  // A rounded saw with a sub; the attack carries extra brightness that has
  // died away by the loop, which repeats whole periods.
  const int attack = kPeriod * 40, loop = kPeriod * 4;
  std::vector<double> base(24), extra(24);
  for (int h = 1; h <= 24; ++h) {
    base[h - 1] = (1.0 / h) * std::exp(-(h - 1) / 3.5);
    extra[h - 1] = (1.0 / h) * std::exp(-(h - 1) / 9.0) - base[h - 1];
  }
  base[0] += 0.35;  // sub weight
  std::vector<double> v(attack + loop);
  for (int i = 0; i < attack + loop; ++i) {
    double t = double(i) / attack;
    double bright = i < attack ? std::pow(1.0 - t, 3.0) : 0.0;
    double amp = i < 60 ? i / 60.0 : 1.0;
    v[i] = amp * (Harmonics(i, base) + bright * 1.4 * Harmonics(i, extra));
  }
  return {"Bass", ToPcm(v, 0.92), true, uint32_t(attack), uint32_t(attack + loop), 64, kTonalC2Spd};
}

// Three detuned saw voices over a loop of 128 periods: each voice runs a
// whole number of cycles in the loop, so the chorus is seamless.
S3mSample Pad() {
  const int periods = 128, loop = kPeriod * periods, attack = loop;
  const int voices[3] = {periods, periods - 1, periods + 1};
  std::vector<double> v(attack + loop);
  for (int i = 0; i < loop; ++i) {
    double s = 0;
    for (int k = 0; k < 3; ++k) {
      for (int h = 1; h <= 22; ++h) {
        double a = (1.0 / h) * std::exp(-(h - 1) / 5.0);
        s += a * std::sin(2 * kPi * double(h) * voices[k] * i / loop + k * 1.7 + h * 0.3);
      }
    }
    v[attack + i] = s;
  }
  for (int i = 0; i < attack; ++i) {
    double t = double(i) / attack;
    v[i] = v[attack + i] * Smooth(0.0, 1.0, t);
  }
  return {"Pad", ToPcm(v, 0.9), true, uint32_t(attack), uint32_t(attack + loop), 64, kTonalC2Spd};
}

S3mSample Lead() {
  // Two pulse-like voices 13 cents apart over 128 periods, soft attack.
  const int periods = 128, loop = kPeriod * periods, attack = kPeriod * 16;
  std::vector<double> v(attack + loop);
  for (int i = 0; i < loop; ++i) {
    double s = 0;
    for (int k = 0; k < 2; ++k) {
      int cycles = periods + k;
      for (int h = 1; h <= 18; ++h) {
        double a = (h % 2 == 1 ? 1.0 : 0.35) / h * std::exp(-(h - 1) / 8.0);
        s += a * std::sin(2 * kPi * double(h) * cycles * i / loop + k * 2.1);
      }
    }
    v[attack + i] = s;
  }
  for (int i = 0; i < attack; ++i) v[i] = v[attack + (i % loop)] * Smooth(0.0, 1.0, double(i) / attack);
  return {"Lead", ToPcm(v, 0.9), true, uint32_t(attack), uint32_t(attack + loop), 64, kTonalC2Spd};
}

S3mSample Pluck() {
  // A small FM bell: the modulation index falls with the note.
  int n = int(kRate * 0.6);
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double f = 262.5;
    double index = 2.2 * std::exp(-t / 0.09);
    double s = std::sin(2 * kPi * f * t + index * std::sin(2 * kPi * f * 2.0 * t));
    s += 0.3 * std::sin(2 * kPi * f * 4.0 * t) * std::exp(-t / 0.04);
    v[i] = s * std::exp(-t / 0.16) * std::min(1.0, i / 40.0);
  }
  return {"Pluck", ToPcm(v, 0.9), false, 0, 0, 64, uint32_t(kRate * 261.6256 / 262.5 + 0.5)};
}

S3mSample Crash() {
  const int rate = 22050;
  int n = int(rate * 1.6);
  std::vector<double> v(n);
  double prev = 0, lp = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / rate;
    double w = Noise(uint32_t(i), 53);
    double hp = w - prev;
    prev = w;
    lp += (hp - lp) * 0.7;
    double shimmer = 1.0 + 0.25 * std::sin(2 * kPi * 7.0 * t);
    v[i] = lp * std::exp(-t / 0.45) * shimmer * Smooth(0.0, 0.05, 1.6 - t);
  }
  return {"Crash", ToPcm(v, 0.85), false, 0, 0, 64, uint32_t(rate)};
}

S3mSample Boom() {
  int n = int(kRate * 1.3);
  std::vector<double> v(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double f = 34.0 + 70.0 * std::exp(-t / 0.09);
    phase += 2 * kPi * f / kRate;
    double s = std::sin(phase) * std::exp(-t / 0.5) + Noise(uint32_t(i), 61) * 0.25 * std::exp(-t / 0.05);
    v[i] = std::tanh(s * 1.3) * Smooth(0.0, 0.1, 1.3 - t);
  }
  return {"Boom", ToPcm(v, 0.95), false, 0, 0, 64, uint32_t(kRate)};
}

// ---------------------------------------------------------------- song

enum Instrument : uint8_t { kKick = 1, kSnare, kClosedHat, kOpenHat, kBass, kPad, kLead, kPluck, kCrash, kBoom };
enum Channel { kChKick, kChSnare, kChHat, kChBass, kChPadA, kChPadB, kChPadC, kChLead, kChArp, kChFx, kChannels };

// Semitones from C; octave as the tracker counts it (C-4 is middle C).
struct Pitch {
  int octave, semitone;
};
constexpr Pitch P(int octave, int semitone) { return {octave, semitone}; }
enum : int { C = 0, Cs = 1, D = 2, Ds = 3, E = 4, F = 5, Fs = 6, G = 7, Gs = 8, A = 9, As = 10, B = 11 };

Pitch Up(Pitch p, int semis) {
  int n = p.octave * 12 + p.semitone + semis;
  return {n / 12, n % 12};
}

struct Chord {
  Pitch root;  // bass root
  Pitch v[3];  // pad voicing, low to high
};

const Chord kAm{P(1, A), {P(3, A), P(4, C), P(4, E)}};
const Chord kF{P(1, F), {P(3, A), P(4, C), P(4, F)}};
const Chord kC{P(2, C), {P(3, G), P(4, C), P(4, E)}};
const Chord kG{P(1, G), {P(3, G), P(3, B), P(4, D)}};
const Chord kE{P(1, E), {P(3, Gs), P(3, B), P(4, E)}};
const Chord kEm{P(1, E), {P(3, G), P(3, B), P(4, E)}};
const Chord kDm{P(2, D), {P(3, A), P(4, D), P(4, F)}};
const Chord kBb{P(1, As), {P(3, As), P(4, D), P(4, F)}};

// Every part but the drums is written a little quiet and lifted here, so
// the whole mix can be set in one place.
constexpr double kMixLift = 1.5;

void Put(S3mPattern& pat, int row, int ch, Pitch p, uint8_t ins, int vol) {
  S3mCell& c = pat.rows[row][ch];
  if (ins != kKick && ins != kSnare && ins != kBoom) vol = std::min(64, RoundInt(vol * kMixLift));
  c.note = Note(p.octave, p.semitone);
  c.instrument = ins;
  c.volume = uint8_t(vol);
}
void Cut(S3mPattern& pat, int row, int ch) {
  S3mCell& c = pat.rows[row][ch];
  c.note = 0xFE;
  c.instrument = 0;
}
void Volume(S3mPattern& pat, int row, int ch, int vol) { pat.rows[row][ch].volume = uint8_t(vol); }
void Break(S3mPattern& pat, int row) {
  S3mCell& c = pat.rows[row][kChFx];
  c.command = 3;  // C: pattern break to row 0
  c.info = 0;
}
constexpr Pitch kDrum = P(4, C);

void Pads(S3mPattern& pat, int row, const Chord& ch, int vol) {
  Put(pat, row, kChPadA, ch.v[0], kPad, vol);
  Put(pat, row, kChPadB, ch.v[1], kPad, vol);
  Put(pat, row, kChPadC, ch.v[2], kPad, vol);
}
void PadVolume(S3mPattern& pat, int row, int vol) {
  for (int ch = kChPadA; ch <= kChPadC; ++ch) Volume(pat, row, ch, vol);
}

// Four-on-the-floor with snare on two and four and sixteenth hats; the
// kicks land on rows 0, 16, 32 and 48.
void Groove(S3mPattern& pat, int first, int bars, bool snare = true, bool open_hats = true) {
  for (int r = first; r < first + bars * 16 && r < kS3mRows; ++r) {
    int step = (r - first) % 16;
    if (step % 4 == 0) Put(pat, r, kChKick, kDrum, kKick, 64);
    if (snare && (step == 4 || step == 12)) Put(pat, r, kChSnare, kDrum, kSnare, 50);
    if (open_hats && (step == 6 || step == 14)) {
      Put(pat, r, kChHat, kDrum, kOpenHat, 30);
    } else {
      Put(pat, r, kChHat, kDrum, kClosedHat, step % 2 == 0 ? 34 : 18);
    }
  }
}

// Half-time feel: kick on 0 and 10 of every bar (so still on 0/16/32/48),
// snare on 8.
void HalfTime(S3mPattern& pat, int first, int bars) {
  for (int r = first; r < first + bars * 16 && r < kS3mRows; ++r) {
    int step = (r - first) % 16;
    if (step == 0 || step == 10) Put(pat, r, kChKick, kDrum, kKick, 64);
    if (step == 8) Put(pat, r, kChSnare, kDrum, kSnare, 54);
    if (step % 2 == 0) Put(pat, r, kChHat, kDrum, step == 14 ? kOpenHat : kClosedHat, step % 4 == 2 ? 30 : 20);
  }
}

// Octave bass in eighths: root on the beat, octave above off the beat.
void BassLine(S3mPattern& pat, int first, const Chord& ch, int vol, int rows = 16) {
  for (int s = 0; s < rows; s += 2) {
    bool off = (s % 4) == 2;
    Put(pat, first + s, kChBass, off ? Up(ch.root, 12) : ch.root, kBass, off ? vol - 8 : vol);
  }
}
void BassHold(S3mPattern& pat, int first, const Chord& ch, int vol) { Put(pat, first, kChBass, ch.root, kBass, vol); }

// Sixteenth arpeggio over the chord, an octave above the pad.
void Arp(S3mPattern& pat, int first, const Chord& ch, int vol, int step_rows = 1, int rows = 16) {
  const int order[8] = {0, 1, 2, 3, 2, 1, 0, 2};
  for (int s = 0; s < rows; s += step_rows) {
    int k = order[(s / step_rows) % 8];
    Pitch p = k < 3 ? Up(ch.v[k], 12) : Up(ch.v[0], 24);
    Put(pat, first + s, kChArp, p, kPluck, s % 4 == 0 ? vol : vol - 8);
  }
}

// A melody as text: one token per row, "A4" a note (sharps as "A#4"), "."
// hold, "^" cut. Returns rows written.
void Melody(S3mPattern& pat, int first, const std::string& text, int vol, int ch = kChLead, uint8_t ins = kLead) {
  int row = first;
  size_t i = 0;
  while (i < text.size() && row < kS3mRows) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    std::string tok = text.substr(i, j - i);
    i = j;
    if (tok == "^") {
      Cut(pat, row, ch);
    } else if (tok != ".") {
      static const char kNames[] = "C D EF G A B";
      int semi = int(std::string(kNames).find(tok[0]));
      size_t k = 1;
      if (tok[k] == '#') {
        ++semi;
        ++k;
      }
      int octave = tok[k] - '0';
      Put(pat, row, ch, P(octave, semi), ins, vol);
    }
    ++row;
  }
}

void Accent(S3mPattern& pat, int row, int vol = 56) {
  Put(pat, row, kChFx, kDrum, kCrash, vol);
  Put(pat, row, kChKick, kDrum, kBoom, 60);
}
void Crash(S3mPattern& pat, int row, int vol = 44) { Put(pat, row, kChFx, kDrum, kCrash, vol); }

void SnareRoll(S3mPattern& pat, int first, int rows, int from_vol, int to_vol) {
  for (int s = 0; s < rows; ++s) {
    int step = rows > 12 && s < rows / 2 ? 2 : 1;
    if (s % step != 0) continue;
    int vol = from_vol + (to_vol - from_vol) * s / std::max(1, rows - 1);
    Put(pat, first + s, kChSnare, kDrum, kSnare, vol);
  }
}

const char* kThemeA =
    "A4 . . . C5 . . . E5 . . . D5 . C5 . "
    "A4 . . . . . . . C5 . . . A4 . G4 . "
    "G4 . . . . . E4 . G4 . . . C5 . . . "
    "B4 . . . . . . . D5 . C5 . B4 . G4 . ";
const char* kThemeB =
    "A4 . . . E5 . . . A5 . . . G5 . E5 . "
    "F5 . . . E5 . . . C5 . . . A4 . . . "
    "B4 . . . D5 . . . G5 . . . F5 . D5 . "
    "E5 . . . . . . . G#4 . . . B4 . . ^ ";
const char* kThemeDark =
    "D5 . . . . . F5 . A5 . . . G5 . F5 . "
    "E5 . . . . . . . C5 . . . A4 . . . "
    "A#4 . . . D5 . . . F5 . . . D5 . A#4 . "
    "B4 . . . . . . . G#4 . . . E4 . . ^ ";
const char* kThemeLift =
    "C5 . . . A4 . . . F4 . . . A4 . C5 . "
    "D5 . . . B4 . . . G4 . . . B4 . D5 . "
    "E5 . . . . . . . C5 . . . E5 . . . "
    "A5 . . . . . . . . . . . G5 . E5 ^ ";

struct Progression {
  const Chord* bars[4];
};
const Progression kMain{{&kAm, &kF, &kC, &kG}};
const Progression kAnswer{{&kAm, &kF, &kG, &kE}};
const Progression kDark{{&kDm, &kAm, &kBb, &kE}};
const Progression kLift{{&kF, &kG, &kAm, &kAm}};

void PadBars(S3mPattern& pat, const Progression& prog, int vol, int bars = 4) {
  for (int b = 0; b < bars; ++b) Pads(pat, b * 16, *prog.bars[b], vol);
}
void BassBars(S3mPattern& pat, const Progression& prog, int vol, int bars = 4) {
  for (int b = 0; b < bars; ++b) BassLine(pat, b * 16, *prog.bars[b], vol);
}
void ArpBars(S3mPattern& pat, const Progression& prog, int vol, int step_rows = 1, int bars = 4) {
  for (int b = 0; b < bars; ++b) Arp(pat, b * 16, *prog.bars[b], vol, step_rows);
}

// ------------------------------------------------------------ patterns

// 0: rows 0..63, the first pictures. Pad alone, a slow bell arpeggio.
S3mPattern IntroA() {
  S3mPattern p;
  PadBars(p, kMain, 26);
  // A slow heartbeat on every bar.
  for (int b = 0; b < 4; ++b) Put(p, b * 16, kChKick, kDrum, kBoom, b == 0 ? 48 : 34);
  ArpBars(p, kMain, 22, 4);
  for (int b = 0; b < 4; ++b) BassHold(p, b * 16, *kMain.bars[b], 30);
  return p;
}

// 1: rows 64..127. The four bands of the third picture land on rows 67,
// 82, 90 and 98 of the song, the ring reveal on 124: a hit on each.
S3mPattern IntroB() {
  S3mPattern p;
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
  BassLine(p, 32, kG, 40);
  Arp(p, 16, kF, 24);
  Arp(p, 32, kG, 28);
  for (int r = 20; r < 32; r += 2) Put(p, r, kChHat, kDrum, kClosedHat, 20);
  SnareRoll(p, 32, 16, 20, 58);
  Break(p, 47);
  return p;
}

// 3: rows 176..239, the picture warp: the full groove and the theme.
S3mPattern WarpA() {
  S3mPattern p;
  Crash(p, 0, 50);
  Groove(p, 0, 4);
  PadBars(p, kMain, 22);
  BassBars(p, kMain, 44);
  Melody(p, 0, kThemeA, 38);
  return p;
}

// 4: rows 240..255 (16 rows), one bar of E with a fill.
S3mPattern WarpFill() {
  S3mPattern p;
  Groove(p, 0, 1, false);
  Pads(p, 0, kE, 24);
  BassLine(p, 0, kE, 44);
  SnareRoll(p, 8, 8, 30, 60);
  Arp(p, 0, kE, 26);
  Break(p, 15);
  return p;
}

// 5: rows 256..315 (60 rows), tunnel one: arpeggios over the answer.
S3mPattern TunnelOne() {
  S3mPattern p;
  Crash(p, 0, 52);
  Groove(p, 0, 4);
  PadBars(p, kAnswer, 20);
  BassBars(p, kAnswer, 44);
  ArpBars(p, kAnswer, 30);
  Melody(p, 0, kThemeB, 34);
  SnareRoll(p, 52, 8, 34, 58);
  Break(p, 59);
  return p;
}

// 6: rows 316..379, the mask scene: darker harmony, half-time drums.
S3mPattern Mask() {
  S3mPattern p;
  Accent(p, 0, 50);
  HalfTime(p, 0, 4);
  PadBars(p, kDark, 26);
  for (int b = 0; b < 4; ++b) {
    const Chord& ch = *kDark.bars[b];
    Put(p, b * 16, kChBass, ch.root, kBass, 46);
    Put(p, b * 16 + 6, kChBass, ch.root, kBass, 36);
    Put(p, b * 16 + 10, kChBass, Up(ch.root, 12), kBass, 36);
  }
  ArpBars(p, kDark, 24, 2);
  Melody(p, 0, kThemeDark, 34);
  return p;
}

// 7: rows 380..387 (8 rows), a roll into tunnel two.
S3mPattern MaskFill() {
  S3mPattern p;
  SnareRoll(p, 0, 8, 36, 62);
  Put(p, 0, kChKick, kDrum, kKick, 64);
  Put(p, 4, kChKick, kDrum, kKick, 64);
  Pads(p, 0, kE, 26);
  BassLine(p, 0, kE, 44, 8);
  Break(p, 7);
  return p;
}

// 8: rows 388..451, tunnel two; its colour 0 flashes on rows 0, 16, 32
// and 48, each a kick here.
S3mPattern TunnelTwo() {
  S3mPattern p;
  Accent(p, 0, 52);
  Groove(p, 0, 4);
  for (int b = 1; b < 4; ++b) Crash(p, b * 16, 26);
  PadBars(p, kMain, 20);
  BassBars(p, kMain, 46);
  ArpBars(p, kMain, 30);
  Melody(p, 0, kThemeA, 30);
  return p;
}

// 9: rows 452..515, the torus starts on row 0 of this pattern.
S3mPattern TorusA() {
  S3mPattern p;
  Accent(p, 0, 54);
  Groove(p, 0, 4);
  PadBars(p, kAnswer, 22);
  BassBars(p, kAnswer, 46);
  ArpBars(p, kAnswer, 22, 2);
  Melody(p, 0, kThemeB, 38);
  return p;
}

// 10: rows 516..579, the end of the torus and the light scene.
S3mPattern LightA() {
  S3mPattern p;
  Crash(p, 0, 44);
  Groove(p, 0, 4);
  PadBars(p, kLift, 22);
  BassBars(p, kLift, 44);
  ArpBars(p, kLift, 28);
  Melody(p, 0, kThemeLift, 36);
  return p;
}

// 11: rows 580..643, the closing picture: the theme once more.
S3mPattern Greetings() {
  S3mPattern p;
  Crash(p, 0, 48);
  Groove(p, 0, 4);
  PadBars(p, kMain, 24);
  BassBars(p, kMain, 42);
  ArpBars(p, kMain, 24, 2);
  Melody(p, 0, kThemeA, 36);
  return p;
}

// 12: rows 644..707, the drums thin out.
S3mPattern OutroA() {
  S3mPattern p;
  Crash(p, 0, 40);
  HalfTime(p, 0, 4);
  PadBars(p, kAnswer, 26);
  for (int b = 0; b < 4; ++b) BassHold(p, b * 16, *kAnswer.bars[b], 40);
  ArpBars(p, kAnswer, 26);
  Melody(p, 0, kThemeB, 30);
  return p;
}

// 13: rows 708..771, pad and bells fading before the song starts again.
S3mPattern OutroB() {
  S3mPattern p;
  PadBars(p, kMain, 26);
  ArpBars(p, kMain, 22, 4);
  for (int b = 0; b < 4; ++b) BassHold(p, b * 16, *kMain.bars[b], 30);
  for (int b = 0; b < 4; ++b) Put(p, b * 16, kChKick, kDrum, kBoom, 48 - b * 8);
  for (int r = 32; r < 64; r += 4) PadVolume(p, r, 26 - (r - 32) * 24 / 32);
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
  mod.pans = {7, 7, 10, 7, 3, 8, 12, 5, 10, 7};
  mod.samples = {Kick(), Snare(), Hat(false), Hat(true), Bass(), Pad(), Lead(), Pluck(), Crash(), Boom()};
  mod.patterns = {IntroA(), IntroB(), Rings(),     WarpA(),   WarpFill(),  TunnelOne(), Mask(),
                  MaskFill(), TunnelTwo(), TorusA(), LightA(), Greetings(), OutroA(), OutroB()};
  for (size_t i = 0; i < mod.patterns.size(); ++i) mod.orders.push_back(uint8_t(i));
  return EncodeS3m(mod);
}

}  // namespace gen
