// What the sound server says of SDL's stream: with SDL on PulseAudio (or
// PipeWire's PulseAudio server) the output's latency is the stream's buffer
// plus the sink's own (the device's hardware included), which SDL does not
// report. A second connection of our own asks the server four times a
// second for our process's sink input, as `pactl list sink-inputs` shows
// it; the median of the last 8 readings, once there are 4, is the figure
// (the buffer swings within a block, and a stream starting reads high).
// Without libpulse at build time nothing is known.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/live/live_private.h"

#if __has_include(<pulse/pulseaudio.h>) && defined(DEMO_HAVE_PULSE)
#include <pulse/pulseaudio.h>

namespace live {

namespace {

pa_threaded_mainloop* Loop = nullptr;
pa_context* Context = nullptr;
std::thread* Asker = nullptr;
std::atomic<bool> Quit{false};
// The asker sleeps between its questions until then or until it is told to
// quit, so it wakes four times a second and not a hundred.
std::mutex QuitMutex;
std::condition_variable QuitSignal;
std::atomic<int64_t> LatencyUs{-1};  // the figure, -1 before there is one
std::atomic<int64_t> SinkUs{-1};     // the sink's part of it
std::string OwnProcess;               // our client's process id, as the server has it
constexpr int kKept = 8, kNeeded = 4;
int64_t Kept[kKept];                  // the last readings (the loop's lock)
int64_t KeptSink[kKept];              // their sink's part
int Readings = 0;

void OnState(pa_context*, void*) { pa_threaded_mainloop_signal(Loop, 0); }

void OnOwnClient(pa_context*, const pa_client_info* info, int eol, void*) {
  if (!eol && info) {
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (pid) OwnProcess = pid;
  }
  if (eol) pa_threaded_mainloop_signal(Loop, 0);
}

// Our process's other connection (SDL's) playing: its buffer and sink.
void OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void*) {
  if (!eol && info && !info->corked) {
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (pid && OwnProcess == pid) {
      Kept[Readings % kKept] = int64_t(info->buffer_usec + info->sink_usec);
      KeptSink[Readings % kKept] = int64_t(info->sink_usec);
      ++Readings;
      int n = std::min(Readings, kKept);
      if (n >= kNeeded) {
        auto median = [n](const int64_t* kept) {
          int64_t sorted[kKept];
          std::copy(kept, kept + n, sorted);
          std::nth_element(sorted, sorted + n / 2, sorted + n);
          return sorted[n / 2];
        };
        SinkUs.store(median(KeptSink));
        LatencyUs.store(median(Kept));
      }
    }
  }
  if (eol) pa_threaded_mainloop_signal(Loop, 0);
}

void Wait(pa_operation* op) {
  if (!op) return;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(Loop);
  pa_operation_unref(op);
}

void Ask() {
  while (!Quit.load()) {
    pa_threaded_mainloop_lock(Loop);
    if (pa_context_get_state(Context) == PA_CONTEXT_READY) {
      if (OwnProcess.empty()) Wait(pa_context_get_client_info(Context, pa_context_get_index(Context), OnOwnClient, nullptr));
      Wait(pa_context_get_sink_input_info_list(Context, OnSinkInput, nullptr));
    }
    pa_threaded_mainloop_unlock(Loop);
    std::unique_lock<std::mutex> lock(QuitMutex);
    QuitSignal.wait_for(lock, std::chrono::milliseconds(250), [] { return Quit.load(); });
  }
}

}  // namespace

void StartServerLatency() {
  if (Loop) return;
  Loop = pa_threaded_mainloop_new();
  if (!Loop) return;
  Context = pa_context_new(pa_threaded_mainloop_get_api(Loop), "morvademo latency");
  if (Context) pa_context_set_state_callback(Context, OnState, nullptr);
  if (!Context || pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    StopServerLatency();
    return;
  }
  pa_threaded_mainloop_start(Loop);
  Quit.store(false);
  Asker = new std::thread(Ask);
}

void StopServerLatency() {
  {
    std::lock_guard<std::mutex> lock(QuitMutex);
    Quit.store(true);
  }
  QuitSignal.notify_all();
  if (Asker) {
    Asker->join();
    delete Asker;
    Asker = nullptr;
  }
  if (Loop) pa_threaded_mainloop_stop(Loop);
  if (Context) {
    pa_context_disconnect(Context);
    pa_context_unref(Context);
  }
  if (Loop) pa_threaded_mainloop_free(Loop);
  Loop = nullptr;
  Context = nullptr;
  LatencyUs.store(-1);
  SinkUs.store(-1);
  OwnProcess.clear();
  Readings = 0;
}

bool ServerLatency(Clock::duration& latency) {
  int64_t us = LatencyUs.load();
  if (us < 0) return false;
  latency = std::chrono::microseconds(us);
  return true;
}

bool ServerSinkLatency(Clock::duration& latency) {
  int64_t us = SinkUs.load();
  if (us < 0) return false;
  latency = std::chrono::microseconds(us);
  return true;
}

}  // namespace live

#else

namespace live {

void StartServerLatency() {}
void StopServerLatency() {}
bool ServerLatency(Clock::duration&) { return false; }
bool ServerSinkLatency(Clock::duration&) { return false; }

}  // namespace live

#endif
