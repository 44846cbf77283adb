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

// A windowed-sinc low-pass (Blackman window, odd length): what a sampled
// cymbal keeps below the cut-off of the sampler that took it.
std::vector<double> LowPass(const std::vector<double>& v, double cutoff_hz, int rate, int taps = 127) {
  std::vector<double> h(taps);
  double fc = cutoff_hz / rate, sum = 0;
  for (int i = 0; i < taps; ++i) {
    double m = i - (taps - 1) / 2.0;
    double sinc = m == 0 ? 2 * fc : std::sin(2 * kPi * fc * m) / (kPi * m);
    double w = 0.42 - 0.5 * std::cos(2 * kPi * i / (taps - 1)) + 0.08 * std::cos(4 * kPi * i / (taps - 1));
    h[i] = sinc * w;
    sum += h[i];
  }
  std::vector<double> out(v.size(), 0.0);
  for (size_t n = 0; n < v.size(); ++n) {
    double s = 0;
    for (int i = 0; i < taps; ++i) {
      long k = long(n) - i + (taps - 1) / 2;
      if (k >= 0 && k < long(v.size())) s += h[i] * v[size_t(k)];
    }
    out[n] = s / sum;
  }
  return out;
}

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
  v = LowPass(v, 12000.0, kRate);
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
  v = LowPass(v, 14000.0, kRate);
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
  // Rolled off above 10.5 kHz, as a sampled cymbal is.
  v = LowPass(v, 10500.0, kRate);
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
        double a = (1.0 / h) * std::exp(-(h - 1) / 9.0) * (h >= 6 && h <= 16 ? 1.8 : 1.0);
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

// One pulse-like voice, soft attack, its harmonics in scattered phases (a
// full tone for its peak) with a presence lift on harmonics 3..11 so the
// tune sings over the pads. The second lead plays the same tune a few
// cents sharp on the other side, which makes the chorus.
S3mSample Lead(bool second) {
  const int loop = kPeriod * 4, attack = kPeriod * 16;
  std::vector<double> v(attack + loop);
  for (int i = 0; i < attack + loop; ++i) {
    double s = 0;
    for (int h = 1; h <= 16; ++h) {
      double a = (h % 2 == 1 ? 1.0 : 0.5) / h * std::exp(-(h - 1) / 14.0);
      if (h >= 3 && h <= 11) a *= 2.0;
      double phase = 2 * kPi * HashUnit(uint32_t(h), 0, second ? 812 : 811);
      s += a * std::sin(2 * kPi * double(h) * i / kPeriod + phase);
    }
    v[i] = s * (i < attack ? Smooth(0.0, 1.0, double(i) / attack) : 1.0);
  }
  uint32_t c2spd = second ? uint32_t(RoundInt(kTonalC2Spd * std::pow(2.0, 7.0 / 1200.0))) : kTonalC2Spd;
  return {second ? "Lead2" : "Lead", ToPcm(v, 0.9), true, uint32_t(attack), uint32_t(attack + loop), 64, c2spd};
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

enum Instrument : uint8_t {
  kKick = 1, kSnare, kClosedHat, kOpenHat, kBass, kPad, kLead, kPluck, kCrash, kBoom, kLead2
};
enum Channel {
  kChKick, kChSnare, kChHat, kChBass, kChPadA, kChPadB, kChPadC, kChLead, kChArp, kChFx, kChLead2, kChannels
};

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
const Chord kDm{P(2, D), {P(3, A), P(4, D), P(4, F)}};
const Chord kBb{P(1, As), {P(3, As), P(4, D), P(4, F)}};

// Every part but the drums is written a little quiet and lifted here, so
// the whole mix can be set in one place; the bass sits under the lead.
// Each section sets its own level, which scales every volume it writes:
// that is the song's dynamic arc.
constexpr double kMixLift = 1.5, kBassTrim = 0.6, kPadTrim = 0.75, kLeadLift = 1.3, kKickTrim = 0.8;
double SectionLevel = 1.0;

// Effect commands by their tracker letters.
constexpr uint8_t Cmd(char letter) { return uint8_t(letter - 'A' + 1); }

void Put(S3mPattern& pat, int row, int ch, Pitch p, uint8_t ins, int vol) {
  if (row < 0 || row >= kS3mRows) return;
  S3mCell& c = pat.rows[row][ch];
  double v = vol * SectionLevel;
  if (ins != kKick && ins != kSnare && ins != kBoom) v *= kMixLift;
  if (ins == kBass) v *= kBassTrim;
  if (ins == kPad) v *= kPadTrim;
  if (ins == kLead || ins == kLead2) v *= kLeadLift;
  if (ins == kKick) v *= kKickTrim;
  c.note = Note(p.octave, p.semitone);
  c.instrument = ins;
  c.volume = uint8_t(Clamp(RoundInt(v), 1, 64));
}
void Cut(S3mPattern& pat, int row, int ch) {
  if (row < 0 || row >= kS3mRows) return;
  S3mCell& c = pat.rows[row][ch];
  c.note = 0xFE;
  c.instrument = 0;
}
void Fx(S3mPattern& pat, int row, int ch, char letter, int info) {
  if (row < 0 || row >= kS3mRows) return;
  S3mCell& c = pat.rows[row][ch];
  c.command = Cmd(letter);
  c.info = uint8_t(info);
}
void Break(S3mPattern& pat, int row) { Fx(pat, row, kChFx, 'C', 0); }  // to row 0 of the next order
constexpr Pitch kDrum = P(4, C);

// A volume slide over rows first..first+rows-1 by `per_row` a row, up or
// down: a fine slide (once a row) for small steps, a normal one (every tick
// but the first) for steps of five or more.
void Slide(S3mPattern& pat, int ch, int first, int rows, int per_row) {
  int step = std::abs(per_row), info;
  if (step >= 5 && step % 5 == 0) {
    info = per_row > 0 ? (step / 5) << 4 : step / 5;
  } else {
    step = std::min(14, step);
    info = per_row > 0 ? (step << 4) | 0x0F : 0xF0 | step;
  }
  for (int r = first; r < first + rows; ++r) Fx(pat, r, ch, 'D', info);
}

// A pad chord that breathes: it comes in a little under its level and
// swells up over two rows; `release` rows before the next chord it eases
// back down.
void Pads(S3mPattern& pat, int row, const Chord& ch, int vol, int bar_rows = 16, bool breathe = true) {
  for (int k = 0; k < 3; ++k) {
    Put(pat, row, kChPadA + k, ch.v[k], kPad, breathe ? vol - 8 : vol);
    if (!breathe) continue;
    Slide(pat, kChPadA + k, row + 1, 2, 4);
    if (bar_rows >= 8) Slide(pat, kChPadA + k, row + bar_rows - 2, 2, -4);
  }
}

// Drum grooves; every one has its kick on step 0 of the bar (rows 0, 16,
// 32 and 48 of a pattern, on which the second tunnel flashes).
enum class Beat { kStraight, kGhosts, kDisco, kBroken };

void Groove(S3mPattern& pat, int first, int bars, Beat beat, bool fill = true) {
  for (int r = first; r < first + bars * 16 && r < kS3mRows; ++r) {
    int step = (r - first) % 16, bar = (r - first) / 16;
    bool last_bar = bar == bars - 1;
    bool kick = step % 4 == 0;
    if (beat == Beat::kBroken) kick = step == 0 || step == 6 || step == 10 || (bar % 2 == 1 && step == 14);
    if (beat == Beat::kGhosts && bar % 2 == 1 && step == 10) kick = true;
    if (kick) Put(pat, r, kChKick, kDrum, kKick, step == 0 ? 64 : 58);
    if (step == 4 || step == 12) Put(pat, r, kChSnare, kDrum, kSnare, 50);
    if ((beat == Beat::kGhosts || beat == Beat::kBroken) && (step == 7 || step == 9 || step == 15))
      Put(pat, r, kChSnare, kDrum, kSnare, 14);
    bool open = beat == Beat::kDisco ? step % 4 == 2 : (step == 6 || step == 14);
    if (beat == Beat::kBroken) open = step == 14;
    if (open) {
      Put(pat, r, kChHat, kDrum, kOpenHat, 28);
    } else if (beat != Beat::kDisco || step % 2 == 0) {
      Put(pat, r, kChHat, kDrum, kClosedHat, step % 4 == 0 ? 34 : (step % 2 == 0 ? 26 : 16));
    }
    // The last bar ends on a short fill, its last hit a retriggered roll.
    if (fill && last_bar && step >= 13) {
      Put(pat, r, kChSnare, kDrum, kSnare, 34 + (step - 13) * 10);
      if (step == 15) Fx(pat, r, kChSnare, 'Q', 0x03);
    }
  }
}

// Half-time feel: kick on 0 and 10 of every bar, snare on 8.
void HalfTime(S3mPattern& pat, int first, int bars) {
  for (int r = first; r < first + bars * 16 && r < kS3mRows; ++r) {
    int step = (r - first) % 16;
    if (step == 0 || step == 10) Put(pat, r, kChKick, kDrum, kKick, 64);
    if (step == 8) Put(pat, r, kChSnare, kDrum, kSnare, 54);
    if (step == 13) Put(pat, r, kChSnare, kDrum, kSnare, 12);
    if (step % 2 == 0) Put(pat, r, kChHat, kDrum, step == 14 ? kOpenHat : kClosedHat, step % 4 == 2 ? 30 : 20);
  }
}

// Octave bass in eighths: root on the beat, octave above off the beat. A
// bar that `glides` slides into its root from the last note before it.
void BassLine(S3mPattern& pat, int first, const Chord& ch, int vol, int rows = 16, bool glide = false) {
  for (int s = 0; s < rows; s += 2) {
    bool off = (s % 4) == 2;
    Put(pat, first + s, kChBass, off ? Up(ch.root, 12) : ch.root, kBass, off ? vol - 8 : vol);
  }
  if (glide) Fx(pat, first, kChBass, 'G', 0x30);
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

// A melody as text: one token per row, "A4" a note (sharps as "A#4"),
// "~A4" a slide into the note from the one before, "." hold, "^" cut. It
// plays on the lead and, a little softer, on the second lead. A note held
// for three rows or more takes vibrato, and a long one eases off on its
// last two rows.
void Melody(S3mPattern& pat, int first, const std::string& text, int vol, bool doubled = true) {
  struct Event {
    int row;
    std::string tok;
  };
  std::vector<Event> events;
  int row = first;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    events.push_back({row++, text.substr(i, j - i)});
    i = j;
  }
  auto held_rows = [&](size_t k) {
    size_t n = k + 1;
    while (n < events.size() && events[n].tok == ".") ++n;
    return int(n - k);
  };
  const int chans[2] = {kChLead, kChLead2};
  const uint8_t ins[2] = {kLead, kLead2};
  for (int v = 0; v < (doubled ? 2 : 1); ++v) {
    int ch = chans[v], note_row = -1, length = 0;
    for (size_t k = 0; k < events.size(); ++k) {
      const std::string& tok = events[k].tok;
      int r = events[k].row;
      if (r >= kS3mRows) break;
      if (tok == "^") {
        Cut(pat, r, ch);
        note_row = -1;
      } else if (tok == ".") {
        if (note_row < 0) continue;
        int held = r - note_row;
        bool easing = length >= 6 && held >= length - 2;
        if (easing) {
          Fx(pat, r, ch, 'K', 0x02);
        } else if (held >= 2) {
          Fx(pat, r, ch, 'H', 0x63);
        }
      } else {
        bool slide = tok[0] == '~';
        std::string name = slide ? tok.substr(1) : tok;
        static const char kNames[] = "C D EF G A B";
        int semi = int(std::string(kNames).find(name[0]));
        size_t at = 1;
        if (name[at] == '#') {
          ++semi;
          ++at;
        }
        Put(pat, r, ch, P(name[at] - '0', semi), ins[v], v == 0 ? vol : vol * 3 / 4);
        if (slide) Fx(pat, r, ch, 'G', 0x20);
        note_row = r;
        length = held_rows(k);
      }
    }
  }
}

// A part fades by `per_row` a row over `rows` rows and stops.
void Release(S3mPattern& pat, int ch, int first, int rows, int per_row) {
  Slide(pat, ch, first, rows, -per_row);
  Cut(pat, first + rows, ch);
}
// The lead and its double.
void LeadRelease(S3mPattern& pat, int first, int rows, int per_row) {
  for (int ch : {kChLead, kChLead2}) Release(pat, ch, first, rows, per_row);
}

void Accent(S3mPattern& pat, int row, int vol = 56) {
  Put(pat, row, kChFx, kDrum, kCrash, vol);
  Put(pat, row, kChKick, kDrum, kBoom, 60);
}
void Crash(S3mPattern& pat, int row, int vol = 44) { Put(pat, row, kChFx, kDrum, kCrash, vol); }

// A snare roll that grows louder; its second half is retriggered, two and
// then three hits a row.
void SnareRoll(S3mPattern& pat, int first, int rows, int from_vol, int to_vol) {
  for (int s = 0; s < rows; ++s) {
    int step = rows > 12 && s < rows / 2 ? 2 : 1;
    if (s % step != 0) continue;
    int vol = from_vol + (to_vol - from_vol) * s / std::max(1, rows - 1);
    Put(pat, first + s, kChSnare, kDrum, kSnare, vol);
    if (s >= rows / 2) Fx(pat, first + s, kChSnare, 'Q', s >= rows - 2 ? 0x02 : 0x03);
  }
}

// A slow heartbeat for the quiet sections: a soft boom on every bar.
void Heartbeat(S3mPattern& pat, int rows, int vol) {
  for (int r = 0; r < rows; r += 16) Put(pat, r, kChKick, kDrum, kBoom, vol);
}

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

struct Progression {
  const Chord* bars[4];
};
const Progression kMain{{&kAm, &kF, &kC, &kG}};
const Progression kAnswer{{&kAm, &kF, &kG, &kE}};
const Progression kDark{{&kDm, &kAm, &kBb, &kE}};
const Progression kLift{{&kF, &kG, &kAm, &kAm}};

// The bars of a progression over the first `rows` rows of a pattern.
void PadBars(S3mPattern& pat, const Progression& prog, int vol, int rows = 64) {
  for (int b = 0; b * 16 < rows; ++b) Pads(pat, b * 16, *prog.bars[b], vol, std::min(16, rows - b * 16));
}
void BassBars(S3mPattern& pat, const Progression& prog, int vol, int rows = 64) {
  for (int b = 0; b * 16 < rows; ++b)
    BassLine(pat, b * 16, *prog.bars[b], vol, std::min(16, rows - b * 16), b % 2 == 1);
}
void ArpBars(S3mPattern& pat, const Progression& prog, int vol, int step_rows = 1, int rows = 64) {
  for (int b = 0; b * 16 < rows; ++b) Arp(pat, b * 16, *prog.bars[b], vol, step_rows, std::min(16, rows - b * 16));
}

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
  mod.samples = {Kick(), Snare(), Hat(false), Hat(true), Bass(), Pad(), Lead(false), Pluck(), Crash(), Boom(),
                 Lead(true)};
  mod.patterns = {IntroA(),  IntroB(), Rings(),    WarpA(),     WarpFill(), TunnelOne(), WaitOne(), Mask(),  WaitTwo(),
                  TunnelTwo(), TorusA(), LightA(), LightOut(), Greetings(), Ending(),    CodaA(),   CodaB()};
  for (size_t i = 0; i < mod.patterns.size(); ++i) mod.orders.push_back(uint8_t(i));
  return EncodeS3m(mod);
}

}  // namespace gen
