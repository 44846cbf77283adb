// The demo driver: start-up, the scene sequence, the frame clock, the fades
// between the later scenes, the closing picture, shutdown and the farewell.
#include "driver/driver.h"

#include <cstdint>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "platform/options.h"
#include "scenes/scenes.h"
#include "sound/sound.h"
#include "torus/torus.h"

// ---- State ---------------------------------------------------------------------

static int16_t TickToggle = 0;
static uint8_t* ClosingPictureBuffer = nullptr;
static uint16_t RetraceSync = 0;
static MusicModule* Module = nullptr;

// ---- The frame clock -------------------------------------------------------------

// Called by the sound kit's timer once per displayed frame: FrameCount
// advances on every second call, 35 ticks a second at 70 frames.
void FrameTick() {
  TickToggle = int16_t((TickToggle + 1) % 2);
  if (TickToggle == 0) FrameCount.fetch_add(1);
}

// ---- FadeOut -----------------------------------------------------------------------

// Fades the display palette to black in 64 levels of two displayed frames.
static void FadeOut() {
  uint8_t saved[256][3];
  for (int i = 0; i < 256; ++i) GetColor(int16_t(i), saved[i][0], saved[i][1], saved[i][2]);
  for (int level = 63; level >= 0; --level) {
    WaitRetrace();
    WaitRetrace();
    for (int i = 0; i < 256; ++i)
      SetColor(int16_t(i), int16_t((saved[i][0] * unsigned(level)) >> 6),
               int16_t((saved[i][1] * unsigned(level)) >> 6),
               int16_t((saved[i][2] * unsigned(level)) >> 6));
  }
}

// ---- The scene sequence ---------------------------------------------------------------

struct SceneStep {
  const char* name;  // as --scenes names it
  void (*run)();
  bool fade_after;   // FadeOut before the screen is cleared
};

static const SceneStep kSequence[] = {
    {"title", [] { title::TitleScene(); }, false},
    {"wobble", [] { wobble::WobbleScene(300); }, false},
    {"tunnel1", [] { tunnel_one::TunnelOneScene("vegs.pcx", 120); }, false},
    {"mask", [] { mask::MaskScene(160); }, false},
    {"tunnel2", [] { tunnel_two::TunnelTwoScene("bleh.pcx", 250); }, false},
    {"torus", [] { torus::TorusScene(180); }, true},
    {"light", [] { light::LightScene(240); }, true},
};

// ---- The data files -----------------------------------------------------------------------

const char* const kDataFiles[] = {
    "tamrisko.s3m", "pullot1.pcx",  "pullot2.pcx",  "pullot3.pcx", "tamr.pcx",    "dqmorva1.pcx",
    "dqmorva2.pcx", "maski.pcx",    "texti2.pcx",   "vegs.pcx",    "tunnel01.raw", "texti.pcx",
    "bleh.pcx",     "tunnel02.raw", "toruss.psv",   "donutenv.pcx", "donutpoh.pcx", "hsofk.pcx",
    "tex1.pcx",     "tex2.pcx",     "tex3.pcx",     "light.pal",   "light.out",   "greet.pcx"};
const int kDataFileCount = int(sizeof kDataFiles / sizeof kDataFiles[0]);

// ---- The program ------------------------------------------------------------------------

int DemoMain() {
  RegisterFrameCount(&FrameCount);
  GraphicsUnitStartup();

  MusicSetDefaults();
  MusicSetup();
  MeasureRetrace(RetraceSync);
  SetGraphicsMode();
  MusicInit();
  Module = MusicLoad("tamrisko.s3m");
  MusicPlay(Module, 0);
  FrameCount.store(0);
  ClosingPictureBuffer = GetMem(65535);
  StartRetraceTimer(RetraceSync, FrameTick, nullptr, nullptr);

  int index = 0;
  for (const SceneStep& step : kSequence) {
    bool shown = SceneSelected(step.name);
    SceneBegins(index++, step.name, shown);
    if (shown) step.run();
    if (step.fade_after) FadeOut();
    ClearBuffer(VideoMemory);
  }

  SceneBegins(index, "closing", true);
  LoadPcx("greet.pcx", ClosingPictureBuffer, 65535);
  LoadPcxPalette("greet.pcx");
  CopyBuffer(ClosingPictureBuffer, VideoMemory);
  TickMark = FrameCount.load();
  while (TickMark + 120 > FrameCount.load()) Idle();
  FadeOut();
  ClearBuffer(VideoMemory);

  StopRetraceTimer();
  SetTextMode();
  MusicStop(Module);
  MusicFree(Module);
  MusicClose();
  ConsoleWriteLine("...ja Morvakell\x84kin on asiaa!");
  return 0;
}
