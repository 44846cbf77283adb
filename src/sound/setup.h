// The sound card configuration the set-up dialogue edits and MusicPlay
// opens: which output, the mixing rate and the output mode.
#pragma once

struct SoundConfig {
  int output = 0;       // index into the host's audio outputs; -1 for "No Sound"
  int rate_hz = 44100;  // 11025, 22050, 44100 or 48000
  int channels = 2;     // 1 mono, 2 stereo
  int bits = 16;        // 8 or 16
};

// The one configuration of the run; MusicSetDefaults resets it.
SoundConfig& CurrentSoundConfig();

// The dialogue itself, whoever answers it; MusicSetup runs it only when a
// person can (a window, not --no-setup). True when confirmed: the choice is
// then in CurrentSoundConfig; Esc leaves it as it was.
bool SoundSetupDialogue();
