// The DOS services and the runtime: the host forwarders for waits and the
// retrace timer, the time of day, memory blocks, data files, the generator,
// the fatal stop and the runtime error. Called by every demo module.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/machine.h"
#include "platform/os.h"
#include "platform/pc.h"

uint32_t RandSeed = 0;
const Host* ActiveHost = nullptr;
void (*HaltHook)(int code) = nullptr;

// ---- Time --------------------------------------------------------------------------

static void StopIfMemoryRanOut();

void Idle() {
  StopIfMemoryRanOut();
  ActiveHost->idle();
}
void WaitRetrace() {
  StopIfMemoryRanOut();
  ActiveHost->wait_retrace();
}
void Delay(uint32_t delay_ms) {
  StopIfMemoryRanOut();
  ActiveHost->delay_ms(delay_ms);
}
void Pace() {
  StopIfMemoryRanOut();
  ActiveHost->pace();
}
void StartTimer(RetraceRoutine routine) { ActiveHost->start_timer(routine); }
void StopTimer() { ActiveHost->stop_timer(); }

// With --seed N it reads N, so the generator starts from N on every host.
uint32_t TimeOfDayHundredths() {
  if (Options.seed_given) return Options.seed;
  return OsLocalTimeOfDayMs() / 10;
}

// ---- The driver's frame count ------------------------------------------------------

static const std::atomic<int32_t>* FrameCountSource = nullptr;

void RegisterFrameCount(const std::atomic<int32_t>* frame_count) { FrameCountSource = frame_count; }

int32_t RegisteredFrameCount() { return FrameCountSource ? FrameCountSource->load() : 0; }

// ---- Memory blocks -------------------------------------------------------------------

uint8_t* GetMem(uint32_t size) {
  if (size > 65535) RunError(203, "", "a memory block of more than 65535 bytes was asked for");
  void* block = std::malloc(size ? size : 1);
  if (!block) RunError(203, "", "out of memory");
  return static_cast<uint8_t*>(block);
}

void FreeMem(uint8_t* block, uint32_t) { std::free(block); }

// Memory running out anywhere else (a container, a picture's buffer, the
// player library) is the same stop as in GetMem. The stop itself needs a
// little memory for its lines and the outputs' last steps: a reserve kept
// from the start is given back first. On another thread (the music's mixer,
// the live host's timer or sound) the run cannot be stopped there: a second
// reserve is given back so that thread's allocation is tried again and goes
// on, and the demo's thread stops with the same 203 at its next wait. Only
// when that thread runs out once more is the line written and the program
// ended at once.
static std::atomic<void*> StopReserve{nullptr};
static std::atomic<void*> ThreadReserve{nullptr};
static std::thread::id DemoThread;
static std::atomic<bool> MemoryRanOut{false};

static void OnOutOfMemory() {
  static std::atomic<bool> stopping{false};
  if (std::this_thread::get_id() != DemoThread) {
    void* reserve = ThreadReserve.exchange(nullptr);
    MemoryRanOut.store(true);
    if (reserve) {
      std::free(reserve);
      return;  // operator new tries again
    }
  }
  bool again = stopping.exchange(true);
  std::free(StopReserve.exchange(nullptr));
  if (again || std::this_thread::get_id() != DemoThread) {
    // Nothing left even for the stop: its line and the console's, at once.
    std::fputs("morvademo: out of memory\n", stderr);
    std::fflush(stderr);
    std::fputs("Runtime error 203\n", stdout);
    std::fflush(stdout);
    std::_Exit(203);
  }
  RunError(203, "", "out of memory");
}

// Called by every wait the demo makes, on its own thread.
static void StopIfMemoryRanOut() {
  if (MemoryRanOut.load() && std::this_thread::get_id() == DemoThread) OnOutOfMemory();
}

void StopOnOutOfMemory() {
  DemoThread = std::this_thread::get_id();
  // Each is larger than the C library's threshold for a mapping of its own,
  // so giving it back gives back address space under `ulimit -v` too.
  StopReserve = std::malloc(512 << 10);
  ThreadReserve = std::malloc(512 << 10);
  std::set_new_handler(OnOutOfMemory);
}

// ---- Generator -----------------------------------------------------------------------

void Randomize() { RandSeed = TimeOfDayHundredths(); }

uint16_t Random(uint16_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  return uint16_t((uint64_t(RandSeed) * n) >> 32);
}

// ---- Files -----------------------------------------------------------------------------

struct DataFile {
  std::FILE* f;
  uint64_t size;
};

static std::string LastOpenFailure = "file not found";

DataFile* FileOpen(const char* name) {
  uint64_t size = 0;
  std::FILE* f = OsOpenRegularFile(name, size, LastOpenFailure);
  if (!f) return nullptr;
  return new DataFile{f, size};
}

const char* FileOpenFailure() { return LastOpenFailure.c_str(); }

uint64_t FileSize(DataFile* file) { return file->size; }

uint32_t FileRead(DataFile* file, void* into, uint32_t count) {
  return uint32_t(std::fread(into, 1, count, file->f));
}

void FileSeek(DataFile* file, uint64_t position) { OsSeek(file->f, position); }

void FileClose(DataFile* file) {
  std::fclose(file->f);
  delete file;
}

// ---- Fatal stop --------------------------------------------------------------------------

[[noreturn]] void Halt(int code) {
  if (HaltHook) HaltHook(code);
  static bool halting = false;
  if (!halting && ActiveHost) {
    halting = true;
    ActiveHost->stop_timer();
    AudioStop();
    if (Pc.graphics_mode) BiosSetMode(0x03);
    code = ActiveHost->shutdown(code);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  OsEnding(code);
  std::exit(code);
}

void StandardErrorLine(std::string_view text) {
  std::fprintf(stderr, "%s: %.*s\n", kProgramName, int(text.size()), text.data());
  std::fflush(stderr);
}

void HostErrorLine(const char* format, ...) {
  std::fprintf(stderr, "%s: ", kProgramName);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ReportStop(std::string_view file, std::string_view reason) {
  if (file.empty()) StandardErrorLine(reason);
  else StandardErrorLine(std::string(file) + ": " + std::string(reason));
}

[[noreturn]] void RunError(int code, std::string_view file, std::string_view reason) {
  ReportStop(file, reason);
  BiosSetMode(0x03);
  ConsoleWriteLine("Runtime error " + std::to_string(code));
  Halt(code);
}
