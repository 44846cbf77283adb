// The audio output and its clock, as the sound kit reaches them. Forwarded
// to the chosen host: a sound card (live) or the retrace step (virtual).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host.h"

// Opens the output and starts pulling stereo 16-bit frames from render;
// heard_row reports the row the listener hears, for the frame log. Returns
// false when no device could be opened (the music then runs silently).
// Called by MusicPlay.
bool AudioStart(const AudioFormat& format, AudioRender render, int (*heard_row)());
// Called by MusicStop and by Halt.
void AudioStop();
// Sample frames heard so far at the render rate; the kit maps it to a row.
int64_t AudioHeardFrames();
// Serialise the render call with the kit's reads of the player's state.
void AudioLock();
void AudioUnlock();
// The host's output names for the set-up dialogue (at most max).
int AudioOutputs(const char** names, int max);
// True when no one hears or keeps the music the host renders (the virtual
// clock with no WAV and no video, a jump in the page): the kit may then mix
// it at the lowest cost that keeps its rows. Asked by the kit's render.
bool AudioUnheard();
// Offers the module's bytes to a host that can work the music's rows out
// elsewhere, ahead of its retrace steps, for a run no one hears from its
// start to its end (the page's virtual clock: on a worker); true when it
// takes them. Called by MusicLoad, once the module's bytes are read;
// AudioStop ends the offer.
bool AudioRowsElsewhereStart(const uint8_t* module, size_t bytes, int rate_hz);
// The order, pattern and row after slice `slice` (0 the first since
// MusicPlay started the module) as worked out elsewhere, waiting for them when they are on
// their way; false when there are none (not yet, or no more: the kit then
// mixes the slice itself). Called by the kit's render, for every slice in
// order, while AudioRowsElsewhereStart's offer stands.
bool AudioRowsElsewhere(int64_t slice, uint16_t rows[3]);
// True when a person can answer the set-up dialogue (live, not --no-setup).
bool SetupDialogueWanted();
// Called by MusicSetup around the dialogue: while it shows, a jump waits
// and the demo's time stands still, as the virtual clock has no dialogue.
void SetupDialogueShowing(bool showing);
// The sound chosen before the program restarted itself (the live host's
// back key), which stands instead of the dialogue; false when there is none.
// Asked by MusicSetup.
bool KeptSoundChoice(AudioFormat& choice);
