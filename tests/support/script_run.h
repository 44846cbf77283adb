// The program run from a bash script as a user would run it, and what the
// end-to-end tests read from what it leaves: its lines on standard error, a
// WAV's header. Used by the hostile-use tests (tests/test_hostile_*.cpp),
// where every run must end at once, with an honest exit code and a line on
// standard error naming the file or option, and leave no output that claims
// to be complete; and by the capture and output-file tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "s3m_fixture.h"

// What starts every line the program writes on standard error.
inline const std::string kPrefix = "morvademo: ";

// The arguments, each quoted, each after a space.
inline std::string Args(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) {
    line += ' ';
    line += Quote(a);
  }
  return line;
}

// Runs a bash script in which $DEMO is the program; its standard output and
// error are captured unless the script redirects them itself. The whole
// script is killed after `seconds`, so a hang fails the test with 124.
inline DemoRun RunScript(const std::string& script, const std::filesystem::path& scratch, int seconds = 60) {
  const std::filesystem::path body = scratch / "script.sh";
  std::ofstream(body) << "DEMO=" << Quote(DEMO_BINARY) << "\n" << script << "\n";
  return RunCaptured("timeout -k 5 " + std::to_string(seconds) + " bash " + Quote(body.string()), scratch);
}

// The little-endian 32-bit word at `at`.
inline uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// A WAV as the virtual clock writes it: one 44-byte header whose sizes match
// the samples that follow.
inline void ExpectHonestWav(const std::filesystem::path& path) {
  const std::string wav = ReadFile(path);
  ASSERT_GE(wav.size(), 44u) << path;
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << path << ": the header's data size";
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << path << ": the header's RIFF size";
  EXPECT_EQ(wav.find("RIFF", 4), std::string::npos) << path << ": a second header";
}

// Whether the run's standard error holds a line with every one of `parts`.
inline bool ErrorLineWith(const std::string& err, const std::vector<std::string>& parts) {
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    std::string line = err.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool all = line.rfind(kPrefix, 0) == 0;
    for (const auto& p : parts) all = all && line.find(p) != std::string::npos;
    if (all) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// A stand-in ffmpeg, a shell script of `body`, written into the directory
// `bin`; returns what puts it first on the PATH of the "$DEMO" that follows.
inline std::string StandInFfmpeg(const std::filesystem::path& bin, const std::string& body) {
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << body;
  std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
  return "PATH=" + Quote(bin.string()) + ":\"$PATH\" ";
}

inline bool Root() { return geteuid() == 0; }

// As root, permissions do not stop a read: the run drops to "nobody".
inline std::string AsUser() { return Root() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

// The generated data with a module whose rows never come back below 4: it
// keeps the torus scene waiting for its pattern start for ever.
inline std::filesystem::path DataThatNeverEnds(ScratchDir& scratch) {
  const std::filesystem::path data = scratch.CopyData();
  std::vector<uint8_t> module = TinyS3m(1, 32);
  std::ofstream(data / "tamrisko.s3m", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
  return data;
}
