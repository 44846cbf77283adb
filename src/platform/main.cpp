// The program entry: reads the host's options, finds the data directory,
// chooses the live or the virtual host once, and runs the demo.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "platform/machine.h"
#include "platform/pc.h"

static bool HasModule(const std::string& dir) {
  return access((dir + "/tamrisko.s3m").c_str(), R_OK) == 0;
}

// --data DIR; else the current directory if it holds the module; else the
// data directory next to the program, then the one it was built with.
static std::string FindDataDir() {
  if (!Options.data_dir.empty()) return Options.data_dir;
  if (HasModule(".")) return ".";
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    for (const char* rel : {"/data", "/../share/morvademo/data"})
      if (HasModule(dir + rel)) return dir + rel;
  }
  return DEMO_DATA_DIR;
}

int main(int argc, char** argv) {
  int rc = ParseHostOptions(argc, argv);
  if (rc >= 0) return rc;
  char cwd[PATH_MAX];
  Options.start_dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  // Output paths given relative to where the program was started stay so.
  for (std::string* path : {&Options.frame_log, &Options.wav, &Options.render, &Options.png_dir})
    if (!path->empty() && (*path)[0] != '/') *path = Options.start_dir + "/" + *path;

  std::string data = FindDataDir();
  if (chdir(data.c_str()) != 0) {
    std::fprintf(stderr, "demo: cannot use the data directory %s: %s\n", data.c_str(),
                 std::strerror(errno));
    return 66;
  }
  if (Options.virtual_clock()) {
    ActiveHost = VirtualHost();
    if (int failed = VirtualHostOpen()) return failed;
  } else {
    ActiveHost = LiveHost();
  }
  Halt(DemoMain());
}
