// One libFuzzer target: the run named by FUZZ_TARGET (see harness.h). A
// broken promise of the reader aborts, so the fuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

#ifndef FUZZ_TARGET
#error "build with -DFUZZ_TARGET=\"name\""
#endif

// The target's own longest input unless the command line names one.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
  const fuzz::Target* target = fuzz::FindTarget(FUZZ_TARGET);
  if (!target) return 0;
  static std::vector<char*> args;
  static std::string max_len;
  max_len = "-max_len=" + std::to_string(target->max_len);
  args.assign(*argv, *argv + *argc);
  args.push_back(max_len.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Target* target = [] {
    const fuzz::Target* t = fuzz::FindTarget(FUZZ_TARGET);
    if (!t) {
      std::fprintf(stderr, "demo-fuzz: no target named %s\n", FUZZ_TARGET);
      std::abort();
    }
    return t;
  }();
  fuzz::Result result = target->run(data, size);
  if (!result.failure.empty()) {
    std::fprintf(stderr, "demo-fuzz: %s: %s\n", target->name, result.failure.c_str());
    std::abort();
  }
  return 0;
}
