// The A/V probe's two recorders, each stamping what it records with the
// monotonic clock (the one the screen grabs and the sound share):
//   stamp OUT       standard input (parec's raw samples) to OUT.raw, with a
//                   line "NS BYTES" in OUT.idx for every read: the moment
//                   the bytes up to BYTES had arrived
//   grab WINDOW OUT SECONDS
//                   the window grabbed 200 times a second through shared
//                   memory; for each grab a record of its time and the
//                   colours at the probe's sample points (probe.h)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "probe.h"

int64_t MonotonicNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int Stamp(const char* out) {
  std::string base = out;
  std::FILE* raw = std::fopen((base + ".raw").c_str(), "wb");
  std::FILE* idx = std::fopen((base + ".idx").c_str(), "w");
  if (!raw || !idx) return 1;
  char buffer[4096];
  int64_t total = 0;
  for (;;) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) break;
    int64_t now = MonotonicNs();
    std::fwrite(buffer, 1, size_t(n), raw);
    total += n;
    std::fprintf(idx, "%lld %lld\n", static_cast<long long>(now), static_cast<long long>(total));
  }
  std::fclose(raw);
  std::fclose(idx);
  return 0;
}

// The window closing ends the grabs (the program was stopped), not the probe.
bool WindowGone = false;
int OnXError(Display*, XErrorEvent*) {
  WindowGone = true;
  return 0;
}

int Grab(const char* window_text, const char* out, double seconds) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XSetErrorHandler(OnXError);
  Window window = Window(std::strtoul(window_text, nullptr, 0));
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  int w = attributes.width, h = attributes.height;
  std::vector<ProbePoint> points = ProbePoints(w, h);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr, &shm,
                                  unsigned(w), unsigned(h));
  shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * h, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(display, &shm);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  std::FILE* file = std::fopen(out, "wb");
  if (!file) return 1;
  const int64_t period_ns = 5000000;
  int64_t start = MonotonicNs(), next = start;
  std::vector<uint8_t> record(kProbeRecordBytes);
  while (MonotonicNs() - start < int64_t(seconds * 1e9)) {
    next += period_ns;
    int64_t now = MonotonicNs();
    if (next > now) {
      timespec wait{time_t((next - now) / 1000000000), long((next - now) % 1000000000)};
      nanosleep(&wait, nullptr);
    } else {
      next = now;
    }
    if (!XShmGetImage(display, window, image, 0, 0, AllPlanes) || WindowGone) break;
    int64_t at = MonotonicNs();
    std::memcpy(record.data(), &at, 8);
    for (size_t i = 0; i < points.size(); ++i) {
      unsigned long pixel = XGetPixel(image, points[i].x, points[i].y);
      record[8 + i * 3] = uint8_t(pixel >> 16);
      record[9 + i * 3] = uint8_t(pixel >> 8);
      record[10 + i * 3] = uint8_t(pixel);
    }
    std::fwrite(record.data(), 1, record.size(), file);
  }
  std::fclose(file);
  XShmDetach(display, &shm);
  XCloseDisplay(display);
  return 0;
}
