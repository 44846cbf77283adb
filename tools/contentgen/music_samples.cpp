// The music's instruments, synthesised: drums and cymbals from noise and
// swept sines, tonal voices as whole periods of harmonics so their loops
// are seamless.
#include <cstdlib>

#include "music.h"

namespace gen::song {

namespace {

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

S3mSample Cymbal() {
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

}  // namespace

std::vector<S3mSample> Instruments() {
  return {Kick(), Snare(), Hat(false), Hat(true), Bass(), Pad(), Lead(false), Pluck(), Cymbal(), Boom(), Lead(true)};
}

}  // namespace gen::song
