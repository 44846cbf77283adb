// The operating system calls of os.h on POSIX systems (Linux, the BSDs,
// macOS).
#include "platform/os.h"
#include "platform/os_posix_private.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

// Handed to posix_spawnp in OsSpawn, so a child sees what OsTakeEnvironment and OsSetEnvironment
// have changed by then.
extern char** environ;

// In os_posix_places.cpp: argv[0] and the file it names, kept for a restart.
void NoteProgramAsStarted(const char* argv0);

std::vector<std::string> OsStart(int argc, char** argv) {
  NoteProgramAsStarted(argc > 0 ? argv[0] : nullptr);
  // The range runs from argv[0], so the program's name stays the first element when argc is not 0.
  return {argv, argv + argc};
}

void OsEnding(int) {}

// Goes upwards because open returns the lowest free number: with 0 and 2 closed, the first open
// lands on 0 and the next on 2.
void OsKeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD only asks about the descriptor; EBADF is the answer that means it is closed.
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
  // The milliseconds come from the UTC clock and the rest from local time, which fits because zone
  // offsets are whole seconds. 01:02:03.004 gives 3723 * 1000 + 4 = 3723004.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return uint32_t((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + ms);
}

std::string OsProgramDirectory() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so one byte is kept back for it. Where /proc/self/exe
  // does not exist the call fails and the directory is unknown.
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

// Must run before OsChangeDirectory, since a relative path is joined to whatever directory is
// current at the call. Neither "." and ".." nor links are resolved.
std::string OsAbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string dir = OsCurrentDirectory();
  return dir.empty() ? "" : OsJoinPath(dir, path);
}

std::string OsJoinPath(const std::string& dir, const std::string& name) {
  // "/data" and "a" give "/data/a"; "/" and "a" give "/a"; an empty directory leaves the name
  // relative.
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
  // The error_code form reports failure without throwing, and a directory that already exists is
  // no error.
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

// The type is checked on the open descriptor, not on the path, so the file tested is the one later
// read. `size` is set only on success and `why` only on failure.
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
  // O_NONBLOCK was needed only for the open; the stream gets an ordinary blocking descriptor.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    why = std::strerror(errno);
    // fdopen takes over the descriptor only when it succeeds, so it must be closed here.
    close(fd);
    return nullptr;
  }
  size = uint64_t(st.st_size);
  return f;
}

bool OsSeek(std::FILE* f, uint64_t position) {
  // The bound is tested before the cast, since a larger value would not fit a signed 64-bit
  // offset.
  return position <= uint64_t(INT64_MAX) && fseeko(f, off_t(position), SEEK_SET) == 0;
}

// rename replaces an existing target in one step, but cannot move a file to another file system.
bool OsRenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void* OsLoadedLibrarySymbol(const char* library, const char* symbol) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process; it also adds a
  // reference, which dlclose below gives back.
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
    // An empty entry in PATH, as in "/bin::/usr/bin", means the current directory.
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(name);
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

int OsSpawn(const std::vector<std::string>& args, std::FILE** to_stdin) {
  bool with_pipe = to_stdin != nullptr;
  if (with_pipe) *to_stdin = nullptr;
  int fds[2] = {-1, -1};
  if (with_pipe && pipe2(fds, O_CLOEXEC) != 0) return -1;  // the child must not hold the write end
  std::vector<char*> argv;
  // The pointers refer into `args`, which must stay unchanged until the spawn call returns.
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_pipe) {
    // The copy on descriptor 0 does not inherit close-on-exec, so it survives into the child while
    // both original pipe ends do not.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered after the child's own process id.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // Failure comes back as the return value, an error number, not through errno.
  int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (!with_pipe) return rc == 0 ? int(pid) : -1;
  // While this process held the read end too, a write after the child's death would find a reader
  // and never fail with EPIPE.
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return -1;
  }
  // A large pipe lets the child take whole frames without a switch per 64 KB.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  WritesEndOnStop(fds[1]);
  *to_stdin = fdopen(fds[1], "wb");
  // Set before the first write, as setvbuf requires; the 1 MiB buffer matches the pipe size asked
  // for above.
  if (*to_stdin) setvbuf(*to_stdin, nullptr, _IOFBF, 1 << 20);
  return int(pid);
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
  // A SIGPIPE already pending came from elsewhere. Pending ones do not queue, so taking one off
  // below would lose it.
  bool waiting = sigismember(&pending, SIGPIPE) == 1;
  // Cleared so that an EPIPE left by an earlier call is not mistaken for this one's.
  errno = 0;
  bool ok = call();
  if (!ok && errno == EPIPE && !waiting) {
    struct timespec none {};
    // The zero timeout takes the pending signal without waiting; it must go before the old mask
    // returns, or it would be delivered then.
    sigtimedwait(&pipe_set, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

// The stream is buffered, so true does not mean the child has the data; a failure may show only in
// a later write or in OsChildClose.
bool OsChildWrite(std::FILE* to_child, const void* data, size_t size) {
  return WithoutSigpipe([&] { return std::fwrite(data, 1, size, to_child) == size; });
}

bool OsChildClose(std::FILE* to_child) {
  return WithoutSigpipe([&] { return std::fclose(to_child) == 0; });
}

int OsWait(int pid, bool (*give_up)()) {
  int status = 0;
  while (true) {
    // Without `give_up` the call blocks and never returns 0, so the null pointer is not called
    // below.
    pid_t done = waitpid(pid, &status, give_up ? WNOHANG : 0);
    if (done == pid) break;
    // No such child to wait for counts like a killed one; an interrupted wait goes round again.
    if (done < 0 && errno != EINTR) return 128;
    if (done == 0 && give_up()) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie is left.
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

// The device number is part of the identity because inode numbers repeat between file systems.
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
  // The limit ends a loop of links. A link /tmp/a to a missing "b" becomes /tmp/b, as a relative
  // target counts from the link's directory.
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
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name and
  // "." the directory.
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

// Moving by 0 from the current position changes nothing; it only asks whether the descriptor has a
// position, which a pipe or socket lacks.
bool OsSeekable(std::FILE* f) { return lseek(fileno(f), 0, SEEK_CUR) >= 0; }

// Copy of the real standard error while it is silenced, -1 otherwise. There is one slot, so each
// silencing needs its restore before the next.
static int SavedStandardError = -1;

void OsSilenceStandardError() {
  // Text buffered so far still goes to the real standard error.
  std::fflush(stderr);
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0) return;
  SavedStandardError = dup(STDERR_FILENO);
  dup2(null_fd, STDERR_FILENO);
  close(null_fd);
}

void OsRestoreStandardError() {
  if (SavedStandardError < 0) return;
  // Text buffered during the silence goes to the null device before the real one is back.
  std::fflush(stderr);
  dup2(SavedStandardError, STDERR_FILENO);
  close(SavedStandardError);
  SavedStandardError = -1;
}

std::string OsTakeEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
  std::string kept = value ? value : "";
  unsetenv(name);
  return kept;
}

void OsSetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
