// Placeholder set-up: keeps the defaults until the dialogue is written.
#include "sound/setup.h"
#include "sound/sound.h"

SoundConfig& CurrentSoundConfig() {
  static SoundConfig config;
  return config;
}

bool MusicSetup() { return false; }
