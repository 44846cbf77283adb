// The operating system calls of os.h on POSIX systems (Linux, the BSDs,
// macOS).
#include "platform/os.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

extern char** environ;

// A stop signal's exit code, once one came (OnSignal).
static std::atomic<int> StopCode{0};

// The descriptors of the outputs that stream to a pipe, FIFO or socket:
// once a stop is asked for they are made non-blocking, so a write waiting
// for a reader that never reads fails at once instead of for ever.
static constexpr int kStreamSlots = 16;
static std::atomic<int> StreamedDescriptors[kStreamSlots] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                             -1, -1, -1, -1, -1, -1, -1, -1};

static void WritesEndOnStop(int fd) {
  for (std::atomic<int>& slot : StreamedDescriptors) {
    int empty = -1;
    if (slot.compare_exchange_strong(empty, fd)) return;
  }
}

std::vector<std::string> OsStart(int argc, char** argv) { return {argv, argv + argc}; }

void OsEnding(int) {}

void OsKeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

uint32_t OsLocalTimeOfDayMs() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return uint32_t((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + ms);
}

std::string OsProgramDirectory() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  std::string dir(exe);
  return dir.substr(0, dir.rfind('/'));
}

std::string OsCurrentDirectory() {
  // The C library sizes the buffer itself and, past PATH_MAX, walks up the
  // directories; a removed directory has no name at all.
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return "";
  std::string dir = cwd;
  std::free(cwd);
  return dir[0] == '/' ? dir : "";  // "(unreachable)/..." is no name to write beside
}

bool OsChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string OsAbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string dir = OsCurrentDirectory();
  return dir.empty() ? "" : OsJoinPath(dir, path);
}

std::string OsJoinPath(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool OsFileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool OsFileReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool OsIsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::FILE* OsOpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool OsRemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::string OsMakeDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error ? error.message() : "";
}

std::string OsInstallAdvice(const char* program) { return std::string("on Debian: apt-get install ") + program; }

static const char* FileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
  if (S_ISDIR(mode)) return "not a regular file (a directory)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
  if (S_ISSOCK(mode)) return "not a regular file (a socket)";
  return "not a regular file";
}

std::FILE* OsOpenRegularFile(const std::string& path, uint64_t& size, std::string& why) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ENOENT ? "file not found" : errno == EACCES ? "permission denied" : std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = FileKind(st.st_mode);
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    why = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  size = uint64_t(st.st_size);
  return f;
}

bool OsSeek(std::FILE* f, uint64_t position) {
  return position <= uint64_t(INT64_MAX) && fseeko(f, off_t(position), SEEK_SET) == 0;
}

bool OsRenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void* OsLoadedLibrarySymbol(const char* library, const char* symbol) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void* address = dlsym(handle, symbol);
  dlclose(handle);  // the library stays: it was loaded before
  return address;
}

bool OsProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string candidate(dirs.substr(0, colon));
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(name);
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

// A pipe's write end as a buffered stream; a large pipe lets the child take
// whole frames without a switch per 64 KB.
static std::FILE* WriteStream(int fd) {
  fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  std::FILE* f = fdopen(fd, "wb");
  if (f) setvbuf(f, nullptr, _IOFBF, 1 << 20);
  else close(fd);
  return f;
}

int OsSpawn(const std::vector<std::string>& args, std::FILE** to_stdin, std::FILE** to_fd3) {
  bool with_pipe = to_stdin != nullptr, with_second = with_pipe && to_fd3 != nullptr;
  if (with_pipe) *to_stdin = nullptr;
  if (to_fd3) *to_fd3 = nullptr;
  // Close-on-exec, so the child holds no write end, nor a read end but the
  // copies made for it below.
  int fds[2] = {-1, -1}, second[2] = {-1, -1};
  if (with_pipe && pipe2(fds, O_CLOEXEC) != 0) return -1;
  if (with_second && pipe2(second, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_pipe) posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (with_second) posix_spawn_file_actions_adddup2(&actions, second[0], 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (!with_pipe) return rc == 0 ? int(pid) : -1;
  close(fds[0]);
  if (with_second) close(second[0]);
  if (rc != 0) {
    close(fds[1]);
    if (with_second) close(second[1]);
    return -1;
  }
  WritesEndOnStop(fds[1]);
  *to_stdin = WriteStream(fds[1]);
  if (with_second) {
    WritesEndOnStop(second[1]);
    *to_fd3 = WriteStream(second[1]);
  }
  return int(pid);
}

std::FILE* OsCreateNewFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

// Runs `call` with SIGPIPE held back and drops the SIGPIPE a write to a
// child that went away raised, so that is a failed write, not the program's
// own stop. A SIGPIPE sent from outside meanwhile is delivered afterwards.
template <typename Call>
static bool WithoutSigpipe(Call call) {
  sigset_t pipe_set, before, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &before);
  sigpending(&pending);
  bool waiting = sigismember(&pending, SIGPIPE) == 1;
  errno = 0;
  bool ok = call();
  if (!ok && errno == EPIPE && !waiting) {
    struct timespec none {};
    sigtimedwait(&pipe_set, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

bool OsChildWrite(std::FILE* to_child, const void* data, size_t size) {
  return WithoutSigpipe([&] { return std::fwrite(data, 1, size, to_child) == size; });
}

bool OsChildClose(std::FILE* to_child) {
  return WithoutSigpipe([&] { return std::fclose(to_child) == 0; });
}

int OsWait(int pid, bool (*give_up)()) {
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, give_up ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return 128;
    if (done == 0 && give_up()) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    if (done == 0) {
      struct timespec pause {0, 5 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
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

static std::string Identity(const struct stat& st) {
  if (S_ISCHR(st.st_mode)) return "";
  return "inode " + std::to_string(uint64_t(st.st_dev)) + ":" + std::to_string(uint64_t(st.st_ino));
}

static std::string Directory(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string OsFileIdentity(const std::string& given) {
  std::string path = given;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return Identity(st);
    // Missing, or a link to something missing: follow the link by hand.
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = 0;
    path = target[0] == '/' ? std::string(target) : Directory(path) + "/" + target;
  }
  // A file still to be made: its directory's real path and its own name.
  char real[PATH_MAX];
  std::string dir = Directory(path), name = path.substr(path.rfind('/') + 1);
  if (realpath(dir.c_str(), real)) return std::string("path ") + real + "/" + name;
  return "path " + path;
}

static std::string DescriptorIdentity(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "";
  return Identity(st);
}

std::string OsStandardOutputIdentity() { return DescriptorIdentity(STDOUT_FILENO); }

std::string OsStandardErrorIdentity() { return DescriptorIdentity(STDERR_FILENO); }

bool OsSeekable(std::FILE* f) { return lseek(fileno(f), 0, SEEK_CUR) >= 0; }

static int SavedStandardError = -1;

void OsSilenceStandardError() {
  std::fflush(stderr);
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0) return;
  SavedStandardError = dup(STDERR_FILENO);
  dup2(null_fd, STDERR_FILENO);
  close(null_fd);
}

void OsRestoreStandardError() {
  if (SavedStandardError < 0) return;
  std::fflush(stderr);
  dup2(SavedStandardError, STDERR_FILENO);
  close(SavedStandardError);
  SavedStandardError = -1;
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

std::string OsTakeEnvironment(const char* name) {
  const char* value = std::getenv(name);
  std::string kept = value ? value : "";
  unsetenv(name);
  return kept;
}

void OsSetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void OsRestartProgram(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<char*> argv;
  static char name[] = "morvademo";
  argv.push_back(name);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (chdir(dir.c_str()) != 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  execv("/proc/self/exe", argv.data());
}
