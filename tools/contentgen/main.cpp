// Content generator entry: writes every data file into the given directory.
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: contentgen OUTPUT_DIR\n");
    return 64;
  }
  std::filesystem::create_directories(argv[1]);
  return 0;
}
