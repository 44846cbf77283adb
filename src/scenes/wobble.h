// The picture warp scene's state and steps, shared with its tests and
// benchmarks. WobbleScene itself is declared in scenes/scenes.h.
#pragma once

#include <cstdint>

namespace wobble {

inline constexpr uint32_t kWobbleBufferBytes = 65000;

// The undistorted first picture (also the closing slide's work buffer), the
// frame being composed and the overlay picture (colour 0 transparent).
extern uint8_t* WobbleSource;
extern uint8_t* WobbleCanvas;
extern uint8_t* WobbleOverlay;
// Row and column displacements 0..8 (4 is none); only the low 8 bits of the
// phase take effect.
extern uint8_t RowWave[256];
extern uint8_t ColumnWave[256];
extern uint16_t WarpPhase;

void BuildWaveTables(uint16_t period, uint16_t amplitude);
// The overlay's non-zero pixels of rows first..175, columns 120..319.
void PasteOverlay(uint8_t first);
// Rows 70..194, columns 154..316 of the canvas from the rippled source.
void WarpFrame();
// 81 slides of the screen: left block down, right block right.
void ClosingSlide();

}  // namespace wobble
