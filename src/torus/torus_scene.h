// The torus scene's stages and state, as TorusScene runs them: the wait for
// a pattern start, loading, the frame loop and the release.
#pragma once

#include <cstdint>

namespace torus {

inline constexpr uint32_t kBufferBytes = 65000;   // RenderBuffer, Backdrop
inline constexpr uint32_t kEnvMapBytes = 65535;

extern uint8_t* Backdrop;
extern uint8_t* EnvMap;
extern int32_t AngleX, AngleY, AngleZ;
extern int32_t FrameNumber;
extern int32_t CentreY;

void WaitForPatternStart();
void LoadTorusScene();
void RunTorusFrames(int32_t duration);
void FreeTorusScene();

}  // namespace torus
