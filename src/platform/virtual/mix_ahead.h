// The virtual clock's music, mixed ahead of the retrace steps on a thread
// of its own, so the mixing and the demo's drawing share the run's time
// instead of adding up. The steps take the slices in the order they were
// mixed, one each, so every step hears what it heard when it mixed them
// itself. A build without threads (the page) mixes each slice as it is
// taken.
#pragma once

#include <cstdint>

#include "platform/host.h"

inline constexpr int kMixSliceFrames = 630;  // one retrace: 44100 / 70

// Starts the mixing of `render`, 630 stereo frames a slice; the first slice
// is mixed when the first is taken. Called by the virtual host's
// audio_start.
void MixAheadStart(AudioRender render);
// The next slice in order, 630 stereo frames, valid until the next call;
// called by the retrace step while the music plays.
const int16_t* MixAheadNext();
// Stops the mixing and drops what was mixed ahead and not taken. Called by
// the virtual host's audio_stop and shutdown; nothing when it is stopped.
void MixAheadStop();
