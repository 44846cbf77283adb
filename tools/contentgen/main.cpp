// Content generator entry: writes every data file the demo reads into the
// directory given on the command line.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "generators.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: contentgen OUTPUT_DIR\n");
    return 64;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "contentgen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  using gen::Bytes;
  using gen::Picture;
  auto pcx = [&](const char* name, const Picture& pic) { gen::WriteFile(dir + "/" + name, gen::EncodePcx(pic)); };
  auto raw = [&](const char* name, const Bytes& bytes) { gen::WriteFile(dir + "/" + name, bytes); };

  raw("tamrisko.s3m", gen::MakeMusic());
  pcx("greet.pcx", gen::MakeGreetings());
  return 0;
}
