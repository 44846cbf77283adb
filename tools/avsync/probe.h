// The A/V probe (tools/av-sync.sh): what the recorders and the analysis
// share. The window's picture is known by the colours of a grid of source
// pixels, each read at an output pixel the sharp scaler fills from that
// source pixel alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kProbeColumns = 32, kProbeRows = 20;
inline constexpr int kProbePoints = kProbeColumns * kProbeRows;
inline constexpr size_t kProbeRecordBytes = 8 + kProbePoints * 3;  // ns, then RGB per point

struct ProbePoint {
  int source_x, source_y;  // in the 320x200 frame
  int x, y;                // in the window
};

// The grid's points for a window of w x h showing the picture letterboxed
// at 4:3 by the sharp rule.
std::vector<ProbePoint> ProbePoints(int w, int h);

int64_t MonotonicNs();
int Stamp(const char* out);
int Grab(const char* window, const char* out, double seconds);
// Prints the offsets of the live run in LIVE (grabs, sound) against the
// headless run in REF (frames, frame log, WAV); returns 0 when it could.
int Analyse(const std::string& ref, const std::string& live);
