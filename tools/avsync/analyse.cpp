// The A/V probe's analysis: each window grab is matched to the headless
// run's displayed frame R (by the colours at the probe's points), each
// change of picture gives the moment frame R appeared, and the recorded
// sound, matched against the headless WAV, gives the moment the sample that
// the virtual clock pairs with R was heard. Offset = sound minus picture,
// the median over a stretch of play; a stretch ends at a landing (R jumps)
// or a pause (no change of picture for a quarter of a second).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/live/live.h"
#include "probe.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSamplesPerRetrace = 630;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The headless run's frames: the probe's colours for each R from `first`.
struct Reference {
  int64_t first = 0;
  std::vector<std::vector<uint8_t>> colours;  // [R - first]
  std::vector<int64_t> group;                 // first R of the run of equal pictures R is in
  int64_t music_first = -1;                   // the first R whose step rendered music
  std::vector<int16_t> wav;                   // mono (left + right) / 2
};

bool LoadReference(const std::string& dir, const std::vector<ProbePoint>& points, Reference& ref) {
  std::ifstream first(dir + "/ref.first");
  if (!(first >> ref.first)) return false;
  std::string rgb = Read(dir + "/ref.rgb");
  size_t frames = rgb.size() / (320 * 200 * 3);
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* frame = reinterpret_cast<const uint8_t*>(rgb.data()) + f * 320 * 200 * 3;
    std::vector<uint8_t> c(points.size() * 3);
    for (size_t i = 0; i < points.size(); ++i)
      std::memcpy(&c[i * 3], frame + (size_t(points[i].source_y) * 320 + points[i].source_x) * 3, 3);
    bool same = !ref.colours.empty() && c == ref.colours.back();
    ref.group.push_back(same ? ref.group.back() : ref.first + int64_t(f));
    ref.colours.push_back(std::move(c));
  }
  std::ifstream log(dir + "/frame.log");
  for (std::string line; std::getline(log, line);) {
    std::istringstream in(line);
    int64_t r;
    std::string mode, count, row;
    in >> r >> mode >> count >> row;
    if (row != "-") {
      ref.music_first = r;
      break;
    }
  }
  std::string wav = Read(dir + "/ref.wav");
  size_t data = wav.find("data");
  if (data == std::string::npos || ref.music_first < 0 || frames == 0) return false;
  const int16_t* s = reinterpret_cast<const int16_t*>(wav.data() + data + 8);
  size_t count = (wav.size() - data - 8) / 4;
  ref.wav.resize(count);
  for (size_t i = 0; i < count; ++i) ref.wav[i] = int16_t((s[2 * i] + s[2 * i + 1]) / 2);
  return true;
}

// The recorded sound and when each of its frames arrived.
struct Recording {
  std::vector<int16_t> mono;
  std::vector<std::pair<int64_t, int64_t>> arrivals;  // ns, frames arrived so far
  // When recording frame j was captured: its chunk's arrival, less the part
  // of the chunk after it.
  double Time(int64_t j) const {
    auto it = std::lower_bound(arrivals.begin(), arrivals.end(), j + 1,
                               [](const auto& a, int64_t v) { return a.second < v; });
    if (it == arrivals.end()) --it;
    return double(it->first) - double(it->second - j) * 1e9 / kRate;
  }
  // The first recording frame captured at or after t.
  int64_t At(double t) const {
    auto it = std::lower_bound(arrivals.begin(), arrivals.end(), t,
                               [](const auto& a, double v) { return double(a.first) < v; });
    if (it == arrivals.end()) return int64_t(mono.size()) - 1;
    return std::max<int64_t>(0, it->second - int64_t((double(it->first) - t) * kRate / 1e9));
  }
};

bool LoadRecording(const std::string& dir, Recording& rec) {
  std::string raw = Read(dir + "/sound.raw");
  const int16_t* s = reinterpret_cast<const int16_t*>(raw.data());
  rec.mono.resize(raw.size() / 4);
  for (size_t i = 0; i < rec.mono.size(); ++i) rec.mono[i] = int16_t((s[2 * i] + s[2 * i + 1]) / 2);
  std::ifstream idx(dir + "/sound.idx");
  long long ns, bytes;
  while (idx >> ns >> bytes) rec.arrivals.push_back({ns, bytes / 4});
  return !rec.arrivals.empty();
}

// The host's own account (its log's "shown R LATE_MS SINK_MS" lines): how
// late after its retrace was due each frame reached the screen, and the
// sound server's sink latency then. A null sink's monitor hears a sample
// when the sink renders it, a sink latency before a sound card would play
// it: that is added to what the monitor heard.
struct Shown {
  int64_t r;
  double late_ms, sink_ms, callback_late_ms;
};
std::vector<Shown> HostLateness(const std::string& dir) {
  std::vector<Shown> shown;
  std::ifstream log(dir + "/host.log");
  for (std::string line; std::getline(log, line);) {
    std::istringstream in(line);
    long long ms, r;
    std::string event;
    double late, sink = 0, callback = 0;
    if (in >> ms >> event && event == "shown" && in >> r >> late) {
      in >> sink >> callback;
      shown.push_back({r, late, sink, callback});
    }
  }
  return shown;
}

double MaxOf(const std::vector<Shown>& shown, int64_t from, int64_t to, double Shown::*field) {
  double most = 0;
  for (const Shown& s : shown)
    if (s.r >= from && s.r <= to) most = std::max(most, s.*field);
  return most;
}

double MedianOf(const std::vector<Shown>& shown, int64_t from, int64_t to, double Shown::*field) {
  std::vector<double> late;
  for (const Shown& s : shown)
    if (s.r >= from && s.r <= to) late.push_back(s.*field);
  if (late.empty()) return 0;
  std::sort(late.begin(), late.end());
  return late[late.size() / 2];
}

struct Change {
  int64_t r;     // the first R of the picture that appeared
  double at_ns;  // when it appeared
};

// The WAV frame the recording's frame j holds, found within 3 s of `guess`
// by the normalised correlation of a window of the sound: of the places
// that match all but exactly (the music repeats its patterns), the nearest
// to the guess; -1 when none matches (silence, or the sound is not there).
int64_t WavFrameOf(const Recording& rec, const std::vector<int16_t>& wav, int64_t j, int64_t guess, double& best) {
  constexpr int kWindow = 4096, kSearch = 3 * kRate;
  best = 0;
  if (j < 0 || j + kWindow > int64_t(rec.mono.size())) return -1;
  double energy = 0;
  for (int i = 0; i < kWindow; i += 2) energy += double(rec.mono[size_t(j + i)]) * rec.mono[size_t(j + i)];
  if (energy < kWindow * 50.0) return -1;
  int64_t nearest = -1;
  for (int64_t k = std::max<int64_t>(0, guess - kSearch); k <= guess + kSearch; ++k) {
    if (k + kWindow > int64_t(wav.size())) break;
    double dot = 0, e = 0;
    for (int i = 0; i < kWindow; i += 2) {
      double w = wav[size_t(k + i)];
      dot += w * rec.mono[size_t(j + i)];
      e += w * w;
    }
    double score = e > 0 ? dot / std::sqrt(e * energy) : 0;
    best = std::max(best, score);
    if (score > 0.98 && (nearest < 0 || std::llabs(k - guess) < std::llabs(nearest - guess))) nearest = k;
  }
  return nearest;
}

}  // namespace

std::vector<ProbePoint> ProbePoints(int w, int h) {
  ViewRect view = LetterboxRect(w, h);
  std::vector<ProbePoint> points;
  for (int j = 0; j < kProbeRows; ++j) {
    for (int i = 0; i < kProbeColumns; ++i) {
      ProbePoint p{5 + i * 10, 5 + j * 10, -1, -1};
      for (int x = 0; x < view.w && p.x < 0; ++x) {
        ScaleTap t = SharpTap(x, 320, view.w);
        if (t.first == p.source_x && t.weight == 0) p.x = view.x + x;
      }
      for (int y = 0; y < view.h && p.y < 0; ++y) {
        ScaleTap t = SharpTap(y, 200, view.h);
        if (t.first == p.source_y && t.weight == 0) p.y = view.y + y;
      }
      points.push_back(p);
    }
  }
  return points;
}

int Analyse(const std::string& ref_dir, const std::string& live_dir) {
  std::ifstream size(live_dir + "/window.size");
  int w = 0, h = 0;
  size >> w >> h;
  std::vector<ProbePoint> points = ProbePoints(w, h);
  Reference ref;
  Recording rec;
  if (!LoadReference(ref_dir, points, ref) || !LoadRecording(live_dir, rec)) {
    std::fprintf(stderr, "avsync: the reference or the recording is missing\n");
    return 1;
  }
  // Each grab as the frame it shows; the picture's changes.
  std::string grabs = Read(live_dir + "/grabs.bin");
  size_t count = grabs.size() / kProbeRecordBytes;
  std::vector<Change> changes;
  int64_t last = -1;
  double grab_interval = 0;
  for (size_t g = 0; g < count; ++g) {
    const uint8_t* record = reinterpret_cast<const uint8_t*>(grabs.data()) + g * kProbeRecordBytes;
    int64_t at;
    std::memcpy(&at, record, 8);
    if (g > 0) {
      int64_t before;
      std::memcpy(&before, record - kProbeRecordBytes, 8);
      grab_interval += double(at - before) / double(count - 1);
    }
    // The frame with the fewest points off (an on-screen message covers
    // some): near the last one first, all of them after a jump.
    int best = int(points.size());
    size_t best_f = 0;
    auto search = [&](size_t from, size_t to) {
      for (size_t f = from; f < to; ++f) {
        int off = 0;
        const uint8_t* c = ref.colours[f].data();
        for (size_t i = 0; i < points.size() * 3 && off < best; i += 3)
          if (std::abs(c[i] - record[8 + i]) + std::abs(c[i + 1] - record[9 + i]) +
                  std::abs(c[i + 2] - record[10 + i]) > 12)
            ++off;
        if (off < best) best = off, best_f = f;
      }
    };
    if (last >= 0) {
      size_t near = size_t(last - ref.first);
      search(near > 20 ? near - 20 : 0, std::min(ref.colours.size(), near + 40));
    }
    if (best > int(points.size()) / 5) search(0, ref.colours.size());
    if (best > int(points.size()) / 5) continue;  // not a frame of the reference
    int64_t group = ref.group[best_f];
    if (group == last) continue;
    // It appeared between the grab before and this one.
    int64_t before = at;
    if (g > 0) std::memcpy(&before, record - kProbeRecordBytes, 8);
    if (group > last) changes.push_back({group, (double(before) + double(at)) / 2});
    last = group;
  }
  std::vector<Shown> shown = HostLateness(live_dir);
  // Stretches of play, and the offset in each.
  std::printf("grabs %zu, %.1f ms apart; picture changes %zu\n", count, grab_interval / 1e6, changes.size());
  size_t begin = 0;
  int stretch = 0;
  int status = 0;
  while (begin < changes.size()) {
    size_t end = begin + 1;
    while (end < changes.size() && changes[end].r - changes[end - 1].r < 30 &&
           changes[end].at_ns - changes[end - 1].at_ns < 250e6)
      ++end;
    if (stretch == 0 && end - begin < 3 && end < changes.size()) {
      // The landing's frame held while the sound's stream started.
      std::printf("held     R %lld for %.0f ms until the sound began\n", static_cast<long long>(changes[begin].r),
                  (changes[end].at_ns - changes[begin].at_ns) / 1e6);
      begin = end;
      continue;
    }
    const char* kind = stretch == 0 ? "start" : changes[begin].r - changes[begin - 1].r >= 30 ? "landing" : "resume";
    // The first 0.3 s after a start, a landing or a resume is left out: the
    // sound's clock takes the picture up there.
    size_t from = begin;
    while (from < end && changes[from].at_ns - changes[begin].at_ns < 300e6) ++from;
    std::vector<double> offsets;
    double score = 0;
    if (end - from >= 10) {
      const Change& middle = changes[(from + end) / 2];
      int64_t guess = (middle.r - ref.music_first) * kSamplesPerRetrace;
      int64_t j = rec.At(middle.at_ns);
      int64_t k = WavFrameOf(rec, ref.wav, j, guess, score);
      if (k >= 0) {
        double sink_ms = MedianOf(shown, changes[from].r, changes[end - 1].r, &Shown::sink_ms);
        for (size_t c = from; c < end; ++c) {
          int64_t wav_frame = (changes[c].r - ref.music_first) * kSamplesPerRetrace;
          offsets.push_back((rec.Time(j + (wav_frame - k)) - changes[c].at_ns) / 1e6 + sink_ms);
        }
      }
    }
    if (offsets.empty()) {
      std::printf("%-8s R %lld: %zu changes, the sound matched at %.2f: too short or no sound to match\n", kind,
                  static_cast<long long>(changes[begin].r), end - from, score);
      status = 2;
    } else {
      std::sort(offsets.begin(), offsets.end());
      std::printf(
          "%-8s R %lld..%lld offset %+.1f ms (quartiles %+.1f %+.1f, %zu changes; host late %.1f ms, "
          "sound callback late up to %.1f ms)\n",
          kind, static_cast<long long>(changes[begin].r), static_cast<long long>(changes[end - 1].r),
          offsets[offsets.size() / 2], offsets[offsets.size() / 4], offsets[offsets.size() * 3 / 4], offsets.size(),
          MedianOf(shown, changes[from].r, changes[end - 1].r, &Shown::late_ms),
          MaxOf(shown, changes[begin].r, changes[end - 1].r, &Shown::callback_late_ms));
    }
    begin = end;
    ++stretch;
  }
  return status;
}

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "stamp" && argc == 3) return Stamp(argv[2]);
  if (mode == "grab" && argc == 5) return Grab(argv[2], argv[3], std::atof(argv[4]));
  if (mode == "analyse" && argc == 4) return Analyse(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: avsync stamp OUT | grab WINDOW OUT SECONDS | analyse REFDIR LIVEDIR\n"
               "(run by tools/av-sync.sh)\n");
  return 64;
}
