// The live host's arithmetic that needs no window, device or clock: where
// the picture goes in the window, how its pixels are scaled, which frame a
// display refresh shows and the heard clock's estimate.
#include <algorithm>

#include "platform/live/live.h"

ScaleTap SharpTap(int i, int source, int output) {
  int factor = output / source > 0 ? output / source : 1;
  // Centre of output pixel i in the enlarged picture, in 1/256 units.
  int64_t big = int64_t(source) * factor;
  int64_t t = ((2 * int64_t(i) + 1) * big * 256) / (2 * int64_t(output)) - 128;
  if (t < 0) t = 0;
  int64_t k = t >> 8;  // enlarged pixel left of the centre
  int frac = int(t & 255);
  int first = int(k / factor);
  if (k + 1 >= big || (k + 1) / factor == first) return {first, 0};
  return {first, frac};
}

ViewRect LetterboxRect(int w, int h) {
  ViewRect r{0, 0, w, h};
  if (int64_t(w) * 3 > int64_t(h) * 4) {
    r.w = h * 4 / 3;
  } else {
    r.h = w * 3 / 4;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

ViewRect IntegerRect(int w, int h) {
  int factor = std::max(1, h / 200);
  // 4:3 of 200 x factor rows is 800 x factor / 3 columns.
  while (factor > 1 && 800 * factor / 3 > w) --factor;
  ViewRect r{0, 0, std::min(w, 800 * factor / 3), 200 * factor};
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

int64_t FrameAtRefresh(int64_t refresh_ns, int64_t first_retrace_ns, int64_t retrace_period_ns) {
  if (refresh_ns < first_retrace_ns || retrace_period_ns <= 0) return -1;
  return (refresh_ns - first_retrace_ns) / retrace_period_ns;
}

void AddHeardSighting(HeardSightings& s, int64_t now_ns, int64_t first_frame, int rate_hz) {
  constexpr int kCount = HeardSightings::kCount, kRecent = HeardSightings::kRecent;
  s.ns[s.next] = now_ns - first_frame * 1000000000 / rate_hz;
  s.next = (s.next + 1) % kCount;
  s.filled = std::min(s.filled + 1, kCount);
  if (s.filled <= kRecent) return;
  int64_t origin;
  HeardOrigin(s, origin);
  int64_t recent[kRecent];
  for (int i = 0; i < kRecent; ++i) recent[i] = s.ns[(s.next - kRecent + i + kCount) % kCount];
  if (*std::min_element(recent, recent + kRecent) - origin <= HeardSightings::kStepNs) return;
  // The device ran dry and plays later since: the sightings before it go.
  std::copy(recent, recent + kRecent, s.ns);
  s.filled = s.next = kRecent;
}

bool HeardOrigin(const HeardSightings& s, int64_t& origin_ns) {
  if (s.filled == 0) return false;
  int64_t sorted[HeardSightings::kCount];
  std::copy(s.ns, s.ns + s.filled, sorted);
  std::nth_element(sorted, sorted + s.filled / 8, sorted + s.filled);
  origin_ns = sorted[s.filled / 8];
  return true;
}
