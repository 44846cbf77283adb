// The light scene's state and per-frame step, shared with the tests and the
// benchmark. The scene itself is LightScene (scenes.h).
#pragma once

#include <cstdint>

#include "gfx/gfx.h"
#include "gfx/sprite.h"

namespace light {

inline constexpr uint32_t kLightTableBytes = 65535;
inline constexpr uint32_t kLightPaletteBytes = 768;
inline constexpr int kLogoWidth = 160;
inline constexpr int kLogoHeight = 55;

extern uint8_t* LightHeightA;   // "tex2.pcx", 256 bytes a row
extern uint8_t* LightHeightB;   // "tex1.pcx"
extern uint8_t* ColourTexture;  // "tex3.pcx"
extern uint8_t* LightTable;     // "light.out": index for colour k, light s at k * 256 + s
extern uint8_t* LightWave;      // 256 entries, Round((sin(i * pi / 128) + 1) * 64)
extern uint8_t* LightFrame;     // the frame being composed
extern Sprite LightLogo;
extern ClipWindow LightClip;
extern uint8_t WaveStep;  // phases, all modulo 256
extern uint8_t DriftA;
extern uint8_t DriftB;
extern uint8_t DriftC;
extern int16_t FrameNumber;

void BuildLightWave();
// All 64000 pixels of LightFrame for the current phases.
void ComputeLightFrame();

}  // namespace light
