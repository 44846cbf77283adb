// The torus scene: an environment-mapped torus read from "toruss.psv" spins
// over the picture "donutpoh.pcx", swings toward the viewer and away every
// 90 frames, and in its last 40 frames slides down off the screen. It starts
// on the first rows of a music pattern and gives back all it took.
#include "torus/torus.h"

#include <cstring>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "platform/machine.h"
#include "sound/sound.h"
#include "torus/filler.h"
#include "torus/object.h"
#include "torus/render.h"
#include "torus/rotate.h"
#include "torus/torus_scene.h"

namespace torus {

// ---- State ------------------------------------------------------------------

uint8_t* RenderBuffer;  // each frame is composed here
uint8_t* Backdrop;      // "donutpoh.pcx"
uint8_t* EnvMap;        // "donutenv.pcx", texture 1; its palette is the scene's

int32_t AngleX, AngleY, AngleZ;  // degrees 0..359
int32_t FrameNumber;             // frames drawn so far
int32_t CentreY;                 // screen row of the projection centre

static constexpr int32_t kCentreX = 160;
static constexpr int32_t kSlideFrames = 40;  // the last frames move down
static constexpr int32_t kSlideRows = 6;     // rows per frame of the slide
static constexpr uint16_t kPatternStartRows = 4;

// ---- Entry ------------------------------------------------------------------

void TorusScene(int32_t duration) {
  WaitForPatternStart();
  LoadTorusScene();
  BuildRotationTables();
  RunTorusFrames(duration);
  FreeTorusScene();
}

// ---- Start -----------------------------------------------------------------

// The scene begins with a pattern: it waits while the music is on row 4 or
// later, and not at all on rows 0..3.
void WaitForPatternStart() {
  while (MusicGetInfo().Row >= kPatternStartRows) Idle();
}

// ---- Load --------------------------------------------------------------------

void LoadTorusScene() {
  TakeObjectTables();

  RenderBuffer = GetMem(kBufferBytes);
  ClearBuffer(RenderBuffer);
  Backdrop = GetMem(kBufferBytes);
  ClearBuffer(Backdrop);
  // The picture fills rows 0..199 at most, but a normal of length 50 makes
  // the filler read row 200 or just below it: the whole block starts at 0.
  EnvMap = GetMem(kEnvMapBytes);
  std::memset(EnvMap, 0, kEnvMapBytes);
  TextureList[kEnvMapTexture] = EnvMap;

  LoadPcxClipped("donutenv.pcx", EnvMap, kEnvMapBytes);
  LoadPcxClipped("donutpoh.pcx", Backdrop, kBufferBytes);
  LoadPcxPalette("donutenv.pcx");

  ReadObjectFile("toruss.psv");
  ComputeVertexNormals();
}

// ---- Frames ------------------------------------------------------------------

static int32_t TurnAngle(int32_t angle, int32_t step) {
  angle += step;
  if (angle > 359) angle -= 360;
  return angle;
}

void RunTorusFrames(int32_t duration) {
  AngleX = 0;
  AngleY = 180;
  AngleZ = 180;
  FrameNumber = 0;
  CentreY = 100;
  for (;;) {
    WaitNextTick();
    ++FrameNumber;
    CopyBuffer(Backdrop, RenderBuffer);

    AngleX = TurnAngle(AngleX, 2);
    AngleZ = TurnAngle(AngleZ, 4);
    AngleY = TurnAngle(AngleY, 4);
    RotatePoints(Object.ModelVertices, Object.WorkVertices, AngleX, AngleZ, AngleY);
    RotatePoints(Object.VertexNormals, Object.RotatedNormals, AngleX, AngleZ, AngleY);

    // The distance swings between 756 (every 90th frame) and 244.
    const int32_t z_offset = -RotCos[(FrameNumber % 90) * 4] - 500;
    DrawObject(z_offset, kCentreX, CentreY);
    CopyBuffer(RenderBuffer, VideoMemory);

    if (int64_t(duration) - FrameNumber < kSlideFrames) CentreY += kSlideRows;
    if (PortIn(kPortKeyboard) == kScanEsc || FrameNumber > duration) break;
  }
}

// ---- Release -----------------------------------------------------------------

// Every block goes back in the order it was taken.
void FreeTorusScene() {
  FreeObjectTables();
  FreeMem(RenderBuffer, kBufferBytes);
  FreeMem(Backdrop, kBufferBytes);
  FreeMem(EnvMap, kEnvMapBytes);
  RenderBuffer = nullptr;
  Backdrop = nullptr;
  EnvMap = nullptr;
  TextureList[kEnvMapTexture] = nullptr;
}

}  // namespace torus
