// A test host for scene code run in-process: every wait is one tick of
// FrameCount, Pace() is counted, and hooks can act on either.
#pragma once

#include <functional>

#include "gfx/gfx.h"
#include "platform/host.h"

namespace tick_host {

inline int PaceCalls = 0;
inline std::function<void()> OnIdle;
inline std::function<void()> OnPace;

inline void TestIdle() {
  if (OnIdle) OnIdle();
  FrameCount.fetch_add(1);
}

inline void TestPace() {
  ++PaceCalls;
  if (OnPace) OnPace();
}

// Only the waits are answered; nothing else of the host is used.
inline Host Make(const char* name) {
  Host host{};
  host.name = name;
  host.idle = host.wait_retrace = TestIdle;
  host.delay_ms = [](uint32_t) {};
  host.pace = TestPace;
  return host;
}

inline void Reset() {
  PaceCalls = 0;
  OnIdle = OnPace = nullptr;
}

}  // namespace tick_host
