// Content generator entry: writes every data file the demo reads into the
// directory given on the command line.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "generators.h"

// Checks for exactly one argument, creates the output directory and then builds and writes the
// data files one after another. Pictures go through the PCX encoder, while music, tunnel maps, the
// torus object and the light tables are written as the bytes their generators return. No result is
// handed from one step to the next.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: contentgen OUTPUT_DIR\n");
    return 64;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  // Missing parent directories are created too, and one that already exists is no error. Passing
  // ec makes a failure come back as a code instead of an exception.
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
  pcx("pullot1.pcx", gen::MakeBottles());
  pcx("pullot2.pcx", gen::MakeLakeDusk());
  pcx("pullot3.pcx", gen::MakeLakeChrome());
  pcx("tamr.pcx", gen::MakeTitle());
  pcx("dqmorva1.pcx", gen::MakeMoonPond());
  pcx("dqmorva2.pcx", gen::MakeMoonOverlay());
  pcx("maski.pcx", gen::MakeMask());
  pcx("texti2.pcx", gen::MakeCaptions());
  pcx("vegs.pcx", gen::MakeVegs());
  raw("tunnel01.raw", gen::MakeTunnelMap(1));
  pcx("texti.pcx", gen::MakeTunnelLogo());
  pcx("bleh.pcx", gen::MakeBleh());
  raw("tunnel02.raw", gen::MakeTunnelMap(2));
  raw("toruss.psv", gen::MakeTorusObject());
  pcx("donutenv.pcx", gen::MakeEnvMap());
  pcx("donutpoh.pcx", gen::MakeSpace());
  pcx("hsofk.pcx", gen::MakeLightLogo());
  pcx("tex1.pcx", gen::MakeHeight(1));
  pcx("tex2.pcx", gen::MakeHeight(2));
  pcx("tex3.pcx", gen::MakeLightColours());
  raw("light.pal", gen::MakeLightPalette());
  // The table calls MakeHeight again through TopLevel instead of using the pictures written above,
  // so changing the swells changes this file and the palette of tex3.pcx as well as tex1.pcx and
  // tex2.pcx.
  raw("light.out", gen::MakeLightTable());
  pcx("greet.pcx", gen::MakeGreetings());
  return 0;
}
