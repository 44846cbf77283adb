// Every input a fuzz target once stopped on (tests/regression/<target>/),
// replayed through the same run in this build: it must end as
// tests/regression/outcomes.txt says, within every promise the run checks
// (nothing written outside its target, no file left open, the readers
// agreeing), and, under the sanitizer builds, without a report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRegressionDir = fs::path(DEMO_SOURCE_DIR) / "tests" / "regression";

// "<target>/<file>" -> "completes" or "halts N".
std::map<std::string, std::string> Outcomes() {
  std::map<std::string, std::string> outcomes;
  std::ifstream in(kRegressionDir / "outcomes.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string input, verb, code;
    fields >> input >> verb >> code;
    outcomes[input] = code.empty() ? verb : verb + " " + code;
  }
  return outcomes;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Regression, EveryKeptInputEndsAsRecorded) {
  std::map<std::string, std::string> outcomes = Outcomes();
  int replayed = 0;
  for (const fuzz::Target& target : fuzz::kTargets) {
    const fs::path dir = kRegressionDir / target.name;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string key = std::string(target.name) + "/" + entry.path().filename().string();
      SCOPED_TRACE(key);
      auto expected = outcomes.find(key);
      ASSERT_NE(expected, outcomes.end()) << "no outcome recorded in outcomes.txt";
      std::vector<uint8_t> input = ReadBytes(entry.path());
      fuzz::Result result = target.run(input.data(), input.size());
      EXPECT_EQ(result.failure, "");
      std::string ended = result.halted ? "halts " + std::to_string(result.code) : "completes";
      EXPECT_EQ(ended, expected->second);
      outcomes.erase(expected);
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
  for (const auto& [input, ended] : outcomes) ADD_FAILURE() << input << " is recorded but missing";
}

}  // namespace
