// A scratch directory made the current one, for the tests of code that
// reads and writes files by relative names as the demo does: a fixture whose
// every test runs in one of its own (the PCX, sound and torus tests), and a
// directory made current for a while.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pcx_fixture.h"

// Each test inside a fresh directory named after it, removed after it; the
// directory the test began in is current again.
struct InScratchDir : ::testing::Test {
  std::filesystem::path dir, old;
  void SetUp() override {
    old = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() /
          ("demo-test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  // A file of the test's in that directory.
  static void Write(const char* name, const std::vector<uint8_t>& bytes) { pcx_fixture::Write(name, bytes); }
};

// `dir` is the current directory while this lives, the one before it again
// after, however the test leaves.
struct CurrentDir {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit CurrentDir(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
  ~CurrentDir() { std::filesystem::current_path(previous); }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;
};
