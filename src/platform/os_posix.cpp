// The operating system calls of os.h on POSIX systems (Linux, the BSDs,
// macOS).
#include "platform/os.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

extern char** environ;

std::vector<std::string> OsStart(int argc, char** argv) { return {argv, argv + argc}; }

void OsEnding(int) {}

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
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

bool OsChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool OsIsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool OsFileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool OsFileReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::FILE* OsOpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool OsRemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::string OsMakeDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error ? error.message() : "";
}

std::string OsInstallAdvice(const char* program) { return std::string("on Debian: apt-get install ") + program; }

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

int OsSpawn(const std::vector<std::string>& args, std::FILE** to_stdin) {
  bool with_pipe = to_stdin != nullptr;
  if (with_pipe) *to_stdin = nullptr;
  int fds[2] = {-1, -1};
  if (with_pipe) {
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;  // the child must not hold the write end
    signal(SIGPIPE, SIG_IGN);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_pipe) {
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (!with_pipe) return rc == 0 ? int(pid) : -1;
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return -1;
  }
  // A large pipe lets the child take whole frames without a switch per 64 KB.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  *to_stdin = fdopen(fds[1], "wb");
  if (*to_stdin) setvbuf(*to_stdin, nullptr, _IOFBF, 1 << 20);
  return int(pid);
}

int OsWait(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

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

static void OnSignal(int signal_number) {
  if (InterruptHandler) InterruptHandler(signal_number == SIGINT ? 130 : 143);
}

void OsCatchInterrupts(void (*handler)(int exit_code)) {
  InterruptHandler = handler;
  if (!handler) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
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
