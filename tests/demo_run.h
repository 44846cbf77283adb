// Runs the demo binary as a user would, for the end-to-end tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct DemoRun {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A scratch directory for one test, removed at the end.
struct ScratchDir {
  std::filesystem::path path;
  explicit ScratchDir(const std::string& name) {
    path = std::filesystem::temp_directory_path() / ("demo-test-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  // A copy of the generated data files to break on purpose.
  std::filesystem::path CopyData() {
    auto data = path / "data";
    std::filesystem::copy(DEMO_DATA_DIR, data, std::filesystem::copy_options::recursive);
    return data;
  }
};

// The start of a command that runs the rest in a fresh X server (Xvfb).
// Each test process starts its search for a free display at a number of its
// own, so tests run side by side do not race for the same one. Given a
// test's directory, the server's authority file is kept there, so xvfb-run
// makes and removes no directory of its own, and it is the home of what
// runs there: the graphics library's shader cache and the like stay in it.
inline std::string XvfbRun(const std::filesystem::path& dir = {}) {
  std::string xvfb = "xvfb-run -a -n " + std::to_string(200 + ::getpid() % 700);
  if (dir.empty()) return xvfb + " -s '-screen 0 1024x768x24'";
  const std::string home = dir.string();
  std::string cmd = "env HOME='" + home + "'";
  cmd += " XDG_CACHE_HOME='" + home + "/.cache'";
  cmd += " XDG_CONFIG_HOME='" + home + "/.config'";
  cmd += " XDG_DATA_HOME='" + home + "/.local/share'";
  return cmd + " " + xvfb + " -f '" + (dir / "Xauthority").string() + "' -s '-screen 0 1024x768x24'";
}

// The leak checker's setting for a run that opens the window: the system's
// D-Bus library, which SDL starts, and the GL driver it loads (Mesa's GLX,
// DRI and LLVM libraries) keep buffers to the end. The driver is unloaded
// before the check, which then cannot name it: under the address sanitizer
// the run keeps every library loaded (support/keep_libraries.cpp). Its suppression
// file is written into `dir`.
inline std::string LiveLeakOptions(const std::filesystem::path& dir) {
  const auto suppressions = dir / "lsan.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libGLdispatch.so\n"
                                 "leak:libglapi.so\nleak:swrast_dri.so\nleak:libLLVM\n";
  std::string options = "LSAN_OPTIONS=print_suppressions=0:suppressions='" + suppressions.string() + "'";
#if defined(__SANITIZE_ADDRESS__)
  options += " LD_PRELOAD='" DEMO_KEEP_LIBRARIES "' ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:verify_asan_link_order=0\"";
#endif
  return options;
}

// `s` single-quoted for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command with no input, its standard output and error
// captured through files in `scratch`; a death by a signal is 128 + its
// number, as the shell says.
inline DemoRun RunCaptured(const std::string& command, const std::filesystem::path& scratch) {
  const auto out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  const std::string cmd = command + " </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = std::system(cmd.c_str());
  DemoRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

// Runs demo with the arguments (each quoted for the shell).
inline DemoRun RunDemo(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  std::string cmd = Quote(DEMO_BINARY);
  for (const auto& a : args) cmd += " " + Quote(a);
  return RunCaptured(cmd, scratch);
}

// Processes still working in `dir` (their current directory): a run must
// leave none behind, the ffmpeg it started included.
inline int ProcessesIn(const std::filesystem::path& dir) {
  int count = 0;
  std::error_code ec;
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(dir, ec);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", gone);
    if (!gone && cwd == wanted) ++count;
  }
  return count;
}

// One line of the frame log: R MODE FRAMECOUNT ROW VIDEO DAC.
struct FrameLogLine {
  long r = 0;
  char mode = 0;
  long frame_count = 0;
  std::string row, video, dac;
};

// The frame log's lines in file order.
inline std::vector<FrameLogLine> ReadFrameLog(const std::filesystem::path& path) {
  std::vector<FrameLogLine> lines;
  for (const auto& text : ReadLines(path)) {
    std::istringstream in(text);
    FrameLogLine line;
    in >> line.r >> line.mode >> line.frame_count >> line.row >> line.video >> line.dac;
    lines.push_back(line);
  }
  return lines;
}

// Runs one scene under the virtual clock (seed 1, no set-up) on the data in
// `data`, with the extra options; returns the run and its frame log with
// frames[R] the displayed frame R (frames[0] is blank).
inline std::vector<FrameLogLine> RunSceneFrames(const std::string& scene, const std::filesystem::path& data,
                                                const std::filesystem::path& scratch,
                                                const std::vector<std::string>& extra, DemoRun& run) {
  auto log = scratch / (scene + ".log");
  std::vector<std::string> args = {"--data", data.string(), "--scenes",    scene,       "--seed",
                                   "1",      "--no-setup",  "--frame-log", log.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  run = RunDemo(args, scratch);
  auto frames = ReadFrameLog(log);
  frames.insert(frames.begin(), FrameLogLine{});
  return frames;
}

