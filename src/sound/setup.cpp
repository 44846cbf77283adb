// The sound set-up dialogue.
#include "sound/setup.h"

#include "sound/sound.h"

SoundConfig& CurrentSoundConfig() {
  static SoundConfig config;
  return config;
}
