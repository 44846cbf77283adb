// The program entry, above every layer: reads the host's options, finds the
// data directory, chooses the live or the virtual host once, and runs the
// demo's driver.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/os.h"
#include "platform/pc.h"

static bool HasModule(const std::string& dir) { return OsFileReadable(OsJoinPath(dir, "tamrisko.s3m")); }

// --data DIR; else the current directory if it holds the module; else the
// data directory next to the program, then the one it was installed to. A
// build with none of its own (the Windows one) names the one next to the
// program when it is missing.
static std::string FindDataDir() {
  if (!Options.data_dir.empty()) return Options.data_dir;
  if (HasModule(".")) return ".";
  std::string dir = OsProgramDirectory();
  if (!dir.empty()) {
    for (const char* rel : {"data", "../share/morvademo/data"})
      if (HasModule(OsJoinPath(dir, rel))) return OsJoinPath(dir, rel);
  }
  if (*DEMO_DATA_DIR == '\0' && !dir.empty()) return OsJoinPath(dir, "data");
  return DEMO_DATA_DIR;
}

// Everything up to the demo's run, which ends in Halt; an exit code when
// the run cannot start.
static int Start(int argc, char** argv) {
  // Before anything is opened: an output must never become standard output
  // or error because the caller closed them.
  OsKeepStandardDescriptorsOpen();
  int rc = ParseHostOptions(argc, argv);
  if (rc >= 0) return rc;
  // Output paths given relative to where the program was started stay so;
  // where that cannot be named, they have no place (nor the screenshots).
  Options.start_dir = OsCurrentDirectory();
  bool placed = !Options.start_dir.empty() || Options.virtual_clock();
  if (Options.png_frames.empty()) Options.png_dir.clear();  // "." unless --png-frames asks for pictures
  for (std::string* path : {&Options.frame_log, &Options.wav, &Options.render, &Options.png_dir})
    if (!path->empty() && placed) placed = !(*path = OsAbsolutePath(*path)).empty();
  if (!placed) {
    HostErrorLine("the current directory cannot be named (it was removed, or its path cannot be read), so "
                  "%s; start the program from another directory%s",
                  Options.virtual_clock() ? "the outputs have no place to go" : "the screenshots have no place to go",
                  Options.virtual_clock() ? ", or give every output as an absolute path" : "");
    return kExitNoData;
  }

  std::string data = FindDataDir();
  if (!OsChangeDirectory(data)) {
    HostErrorLine("cannot use the data directory %s: %s", data.c_str(), std::strerror(errno));
    return kExitNoData;
  }
  if (Options.virtual_clock()) {
    ActiveHost = VirtualHost();
    KeepOutputsOffDataFiles(kDataFiles, kDataFileCount);
    if (int failed = VirtualHostOpen()) return failed;
  } else {
    ActiveHost = LiveHost();
    if (!ActiveHost) return kExitUnavailable;  // no window: the line said what to use instead
  }
  // The generator starts at the seed whichever scenes run, not only when the
  // title scene seeds it from the time of day.
  if (Options.seed_given) RandSeed = Options.seed;
  Halt(DemoMain());
}

int main(int argc, char** argv) {
  StopOnOutOfMemory();
  std::vector<std::string> args = OsStart(argc, argv);
  std::vector<char*> arg_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);
  int rc = Start(int(args.size()), arg_pointers.data());
  OsEnding(rc);
  return rc;
}
