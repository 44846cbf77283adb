// The stop signals and the outputs a stop must get through, on POSIX
// systems: the handlers (no call restarted), the outputs that stream to a
// pipe or FIFO made non-blocking once a stop is asked for, and the output
// files opened beside their final names.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/os_posix_private.h"

// A stop signal's exit code, once one came (OnSignal).
static std::atomic<int> StopCode{0};

// The descriptors of the outputs that stream to a pipe, FIFO or socket:
// once a stop is asked for they are made non-blocking, so a write waiting
// for a reader that never reads fails at once instead of for ever.
static constexpr int kStreamSlots = 16;
static std::atomic<int> StreamedDescriptors[kStreamSlots] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                             -1, -1, -1, -1, -1, -1, -1, -1};

void WritesEndOnStop(int fd) {
  for (std::atomic<int>& slot : StreamedDescriptors) {
    int empty = -1;
    if (slot.compare_exchange_strong(empty, fd)) return;
  }
}

// The file a path names with its symbolic links followed, as far as they
// lead (a link to a file still to be made gives that file's path).
static std::string FollowLinks(const std::string& given) {
  std::string path = given;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
    if (n <= 0) break;
    std::string to(target.data(), size_t(n));
    size_t slash = path.rfind('/');
    path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
  }
  return path;
}

// A FIFO opened for writing waits for its reader; opened without waiting
// and tried again every few milliseconds instead, a stop can end the wait.
static int OpenFifoForWriting(const std::string& path) {
  while (true) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;  // ENXIO: no reader yet
    if (StopCode.load() != 0) {
      errno = EINTR;
      return -1;
    }
    struct timespec pause {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

std::FILE* OsOpenOutput(const std::string& path, std::string& temporary, std::string& final_path) {
  temporary.clear();
  final_path = path;
  struct stat st {};
  bool exists = stat(path.c_str(), &st) == 0;  // through every link, /dev/stdout's too
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    int fd = S_ISFIFO(st.st_mode) ? OpenFifoForWriting(path) : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && (S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode))) WritesEndOnStop(fd);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
  }
  // A file the user may not write stays as it is, though its directory
  // would let a new one take its name.
  if (exists && access(path.c_str(), W_OK) != 0) return nullptr;
  final_path = FollowLinks(path);
  // A name beside the final one that no file has: made with O_EXCL, so no
  // file of anyone else's (nor a link planted there) is written or removed.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string name = final_path + ".part";
    if (attempt > 0) name = final_path + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".part";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    // A directory that takes no new file, holding a file the user may
    // write: that file is written in place, as the only way to write it.
    if (fd < 0 && exists && (errno == EACCES || errno == EPERM || errno == EROFS)) return std::fopen(path.c_str(), "wb");
    if (fd < 0) return nullptr;
    if (exists) fchmod(fd, st.st_mode & 07777);  // the file it replaces keeps its permissions
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
      int error = errno;
      close(fd);
      unlink(name.c_str());
      errno = error;
      return nullptr;
    }
    temporary = name;
    return f;
  }
  errno = EEXIST;
  return nullptr;
}

static void (*InterruptHandler)(int exit_code) = nullptr;
struct Interrupt {
  int signal_number;
  const char* name;
};
static constexpr Interrupt kInterrupts[] = {
    {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGPIPE, "SIGPIPE"}, {SIGQUIT, "SIGQUIT"},
    {SIGXCPU, "SIGXCPU"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}};
static constexpr int kInterruptCount = int(sizeof kInterrupts / sizeof kInterrupts[0]);
static struct sigaction SavedActions[kInterruptCount];
static bool Caught[kInterruptCount];

static void OnSignal(int signal_number) {
  int saved_errno = errno;
  for (const std::atomic<int>& slot : StreamedDescriptors) {
    int fd = slot.load();
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  int none = 0;
  StopCode.compare_exchange_strong(none, 128 + signal_number);
  if (InterruptHandler) InterruptHandler(128 + signal_number);
  errno = saved_errno;
}

void OsCatchInterrupts(void (*handler)(int exit_code)) {
  if (!handler) {
    for (int i = 0; i < kInterruptCount; ++i)
      if (Caught[i]) sigaction(kInterrupts[i].signal_number, &SavedActions[i], nullptr);
    for (bool& caught : Caught) caught = false;
    InterruptHandler = nullptr;
    return;
  }
  InterruptHandler = handler;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  // Every stop signal is held while the handler runs, so two at once store
  // one code. No SA_RESTART: a call waiting for ever (a write to a pipe
  // nobody reads) returns EINTR and the run ends.
  sigemptyset(&action.sa_mask);
  for (const Interrupt& i : kInterrupts) sigaddset(&action.sa_mask, i.signal_number);
  action.sa_flags = 0;
  for (int i = 0; i < kInterruptCount; ++i) {
    if (Caught[i]) continue;
    struct sigaction now {};
    sigaction(kInterrupts[i].signal_number, nullptr, &now);
    if (now.sa_handler == SIG_IGN) continue;  // ignored on purpose by whoever started us
    SavedActions[i] = now;
    Caught[i] = sigaction(kInterrupts[i].signal_number, &action, nullptr) == 0;
  }
}

int OsStopRequested() { return StopCode.load(); }

void OsFailWritesPastTheSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

const char* OsInterruptName(int exit_code) {
  for (const Interrupt& i : kInterrupts)
    if (128 + i.signal_number == exit_code) return i.name;
  return "a signal";
}

