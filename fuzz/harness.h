// In-process runs of every reader of outside bytes: the PCX loaders, the
// tunnel map, the light scene's palette and light table, the object file
// (with its normals, rotation and one drawn frame) and the module through
// the sound kit. The fuzz targets (fuzz/fuzz_target.cpp) and the replay of
// kept inputs (tests/test_regression.cpp) share them. The runs live in
// fuzz/runs.cpp.
//
// A run writes its input under the data file's own name into a directory of
// this process, calls the reader from there, and takes control back when the
// reader ends the program: Halt calls HaltHook first, and the hook set here
// unwinds to the run, so one process can read millions of files. Besides the
// sanitizers, each run checks what the reader promises: nothing written
// outside the target or in the rows and columns it keeps, the streaming and
// the whole-file PCX readers agreeing, no file left open.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/gfx.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "support/test_host.h"

namespace fuzz {

// What one run came to: whether the reader stopped the program and with
// which code, and what it broke of its promises (empty when nothing).
struct Result {
  bool halted = false;
  int code = 0;
  std::string failure;
};

// ---- The machine around a run ---------------------------------------------------

// Thrown by the hook; caught by Guarded.
struct HaltSignal {
  int code;
};

[[noreturn]] inline void UnwindHalt(int code) { throw HaltSignal{code}; }

// The directory this process writes its data files into, made once and
// removed at exit. In memory where the system offers it.
inline const std::string& WorkDir() {
  static const std::string* dir = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    if (!base) base = std::getenv("TMPDIR");
    if (!base) base = "/tmp";
    // A run that crashed could not remove its directory: sweep those of
    // processes that are gone.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(base, ignored)) {
      const std::string leaf = entry.path().filename().string();
      int pid = 0;
      if (std::sscanf(leaf.c_str(), "demo-fuzz-%d-", &pid) == 1 && pid > 0 && kill(pid, 0) != 0 &&
          errno == ESRCH)
        std::filesystem::remove_all(entry.path(), ignored);
    }
    std::string pattern = std::string(base) + "/demo-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
      std::perror("demo-fuzz: mkdtemp");
      std::abort();
    }
    // Kept for the whole process, so the removal at exit still has it.
    auto* made = new std::string(name.data());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkDir(), ignored);
    });
    return made;
  }();
  return *dir;
}

inline int OpenFileCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// For the length of one run: the work directory is the current directory,
// the fuzz host is the machine's host and Halt comes back here.
class Session {
 public:
  Session() : saved_host_(ActiveHost), saved_hook_(HaltHook) {
    cwd_ = open(".", O_RDONLY | O_DIRECTORY);
    files_ = OpenFileCount();
    if (chdir(WorkDir().c_str()) != 0) std::abort();
    // The shared host double with a sound output that renders, so that the
    // module is played as well as loaded.
    test_host::Reset();
    test_host::TakesAudio = true;
    ActiveHost = test_host::Get();
    HaltHook = UnwindHalt;
    KeyboardSet(0);
  }
  ~Session() {
    HaltHook = saved_hook_;
    ActiveHost = saved_host_;
    if (cwd_ >= 0) {
      if (fchdir(cwd_) != 0) std::abort();
      close(cwd_);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Files the reader opened and did not close.
  bool FilesLeftOpen() const { return OpenFileCount() > files_; }

 private:
  const Host* saved_host_;
  void (*saved_hook_)(int);
  int cwd_ = -1;
  int files_ = 0;
};

inline void WriteDataFile(const char* name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(name);
    std::abort();
  }
}

inline void RemoveDataFile(const char* name) { std::remove(name); }

// Runs step; a Halt inside it becomes the result's code.
template <typename Step>
void Guarded(Result& result, Step&& step) {
  try {
    step();
  } catch (const HaltSignal& stop) {
    result.halted = true;
    result.code = stop.code;
  }
}

inline void Fail(Result& result, const std::string& what) {
  if (result.failure.empty()) result.failure = what;
}

// A block whose bytes past `size` would show a stray write; under the
// address sanitizer it is exactly as long as asked, so the sanitizer sees
// every access past it instead.
class Block {
 public:
#if defined(__SANITIZE_ADDRESS__)
  static constexpr size_t kGuard = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  static constexpr size_t kGuard = 0;
#else
  static constexpr size_t kGuard = 64;
#endif
#else
  static constexpr size_t kGuard = 64;
#endif
  static constexpr uint8_t kFill = 0xA5;

  explicit Block(size_t size, uint8_t fill = kFill) : size_(size), bytes_(size + kGuard, fill) {
    for (size_t i = 0; i < kGuard; ++i) bytes_[size + i] = uint8_t(0x5A ^ i);
  }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  uint32_t size() const { return uint32_t(size_); }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  bool GuardIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes_[size_ + i] != uint8_t(0x5A ^ i)) return false;
    return true;
  }
  // Whether bytes from..to-1 still hold the fill.
  bool Untouched(size_t from, size_t to, uint8_t fill = kFill) const {
    for (size_t i = from; i < to && i < size_; ++i)
      if (bytes_[i] != fill) return false;
    return true;
  }

 private:
  size_t size_;
  std::vector<uint8_t> bytes_;
};

// ---- The runs --------------------------------------------------------------------

Result RunLoadPcx(const uint8_t* data, size_t size);
Result RunLoadPcxClipped(const uint8_t* data, size_t size);
Result RunReadPcx(const uint8_t* data, size_t size);
Result RunPcxPalette(const uint8_t* data, size_t size);
Result RunTunnelMap(const uint8_t* data, size_t size);
Result RunLight(const uint8_t* data, size_t size);
Result RunTorusObject(const uint8_t* data, size_t size);
Result RunSoundModule(const uint8_t* data, size_t size);

struct Target {
  const char* name;
  Result (*run)(const uint8_t* data, size_t size);
  size_t max_len;  // the longest input worth trying
};

inline constexpr Target kTargets[] = {
    {"pcx_load", RunLoadPcx, 140000},
    {"pcx_load_clipped", RunLoadPcxClipped, 140000},
    {"pcx_read", RunReadPcx, 140000},
    {"pcx_palette", RunPcxPalette, 4096},
    {"tunnel_map", RunTunnelMap, 200000},
    {"light", RunLight, 70000},
    {"torus_object", RunTorusObject, 32000},
    {"sound_module", RunSoundModule, 1 << 20},
};

inline const Target* FindTarget(std::string_view name) {
  for (const Target& t : kTargets)
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace fuzz
