// The places os.h names on POSIX systems beyond files: the program file as
// it was started (the back key's restart runs it again under that name) and
// the user's own folders (where a screenshot goes).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace {

// argv[0] as given, and the file it named at start, made absolute (not
// through its links, so the name stays the one the user typed or the menu
// ran: `pgrep -x morvademo` finds the restarted program too).
std::string StartedName;
std::string StartedPath;

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The file a shell would start for `name`: itself when it holds a slash,
// else the first executable of that name on PATH.
std::string Resolve(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return OsAbsolutePath(name);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = OsJoinPath(dir.empty() ? OsCurrentDirectory() : OsAbsolutePath(dir), name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return "";
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace

// Called by OsStart, before anything changes the current directory. An
// argv[0] that names another file than the one running (a caller is free to
// pass any name) is not trusted: the restart then runs the program file
// by its real path.
void NoteProgramAsStarted(const char* argv0) {
  StartedName = argv0 ? argv0 : "";
  StartedPath = Resolve(StartedName);
  if (StartedPath.empty() || !SameFile(StartedPath, "/proc/self/exe")) {
    // Then the program file's own name, read from its link.
    std::string exe(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    StartedPath = n > 0 ? exe.substr(0, size_t(n)) : "";
  }
  if (StartedName.empty()) StartedName = "morvademo";
}

void OsRestartProgram(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<char*> argv;
  argv.push_back(StartedName.data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (chdir(dir.c_str()) != 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // The file it was started as, if that is still the program running (an
  // upgrade in between replaced it: then the running one, by its link,
  // under the name "exe").
  if (!StartedPath.empty() && SameFile(StartedPath, "/proc/self/exe")) execv(StartedPath.c_str(), argv.data());
  execv("/proc/self/exe", argv.data());
}

std::string OsHomeDirectory() {
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? home : "";
}

// XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when
// unset), written there by xdg-user-dirs as "$HOME/..." or an absolute
// path; ~/Pictures when it is absent or in another form.
std::string OsPicturesDirectory() {
  std::string home = OsHomeDirectory();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string config_dir = config && config[0] == '/' ? config : home.empty() ? "" : home + "/.config";
  if (!config_dir.empty()) {
    std::ifstream dirs(config_dir + "/user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
      const std::string key = "XDG_PICTURES_DIR=\"";
      if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      if (value.rfind("$HOME", 0) == 0 && !home.empty() && (value.size() == 5 || value[5] == '/'))
        return home + value.substr(5);
      if (!value.empty() && value[0] == '/') return value;
    }
  }
  return home.empty() ? "" : home + "/Pictures";
}

bool OsDirectoryWritable(const std::string& path) {
  return OsIsDirectory(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

bool OsIsFileSystemRoot(const std::string& path) { return SameFile(path, "/"); }

// Only Windows gives files' names to devices.
bool OsNamesReservedDevice(const std::string&) { return false; }
