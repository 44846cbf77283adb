// The object renderer: depth sort, projection, facing and screen tests, and
// one environment-mapped triangle per face that is left.
#pragma once

#include <cstdint>

namespace torus {

// The buffer each frame is composed in; taken by the scene.
extern uint8_t* RenderBuffer;

// Draws Object's WorkVertices and RotatedNormals into RenderBuffer, nearest
// faces last. Replaces X and Y of WorkVertices by screen positions.
void DrawObject(int32_t z_offset, int32_t centre_x, int32_t centre_y);

// Quicksort of FaceOrder[lo..hi] by FaceDepth, Hoare's partition on the
// first key, so that equal keys come out in the order its steps leave them.
void SortFaces(int32_t lo, int32_t hi);

}  // namespace torus
