// The music's rows worked out away from the run that plays it: a run no one
// hears needs only the order, pattern and row after each 630-frame slice,
// and these give them as the kit's own render would, from the module's
// start. The page's mixer worker (page/morvademo-mixer.js) calls them on an
// instance of the program of its own, ahead of the run's retrace steps.
#pragma once

#include <cstddef>
#include <cstdint>

struct MusicModule;

extern "C" {
// A player of the module's bytes, loaded and set as MusicLoad and MusicPlay
// set it for music no one hears, at `rate_hz`; null when it is no module.
// Called by the mixer worker once, when the run starts its music.
MusicModule* MusicRowsOpen(const uint8_t* bytes, size_t size, int rate_hz);
// Mixes the next `slices` slices of 630 frames and writes the order,
// pattern and row after each into rows[3 * i ...]; returns how many. Called
// by the mixer worker for every batch it sends; MusicFree frees the player.
int MusicRowsMix(MusicModule* module, int slices, uint16_t* rows);
}
