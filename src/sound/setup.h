// The sound set-up dialogue, the kit's own piece that edits the kit's
// SoundConfig (sound.h) in text mode.
#pragma once

#include "sound/sound.h"

// The dialogue itself, whoever answers it; MusicSetup runs it only when a
// person can (a window, not --no-setup). True when confirmed: the choice is
// then in CurrentSoundConfig; Esc leaves it as it was.
bool SoundSetupDialogue();
