// The sound kit's configuration, edited by the set-up dialogue.
#pragma once

struct SoundConfig {
  int output = 0;  // index of the host's audio output, -1 for "No Sound"
  int rate_hz = 44100;
  int channels = 2;
  int bits = 16;
};

SoundConfig& CurrentSoundConfig();
