// The sound kit: what the demo calls to set up the card, play the module,
// follow its pattern row and drive the retrace timer. On failure a call
// prints "Sound Error: " and its message in text mode and ends with code 0.
#pragma once

#include <cstdint>

struct MusicModule;  // a loaded module, owned by the kit

// The sound card configuration the set-up dialogue edits and MusicPlay
// opens: which output, the mixing rate and the output mode.
struct SoundConfig {
  int output = 0;       // index into the host's audio outputs; -1 for "No Sound"
  int rate_hz = 44100;  // 11025, 22050, 44100 or 48000
  int channels = 2;     // 1 mono, 2 stereo
  int bits = 16;        // 8 or 16
};

// The one configuration of the run; MusicSetDefaults resets it, the set-up
// dialogue (setup.cpp) edits it, MusicPlay opens it.
SoundConfig& CurrentSoundConfig();

struct PlayerInfo {
  uint16_t Order = 0;  // position in the order list now heard
  uint16_t Pattern = 0;
  uint16_t Row = 0;    // row 0..63 of the pattern now heard
};

void MusicSetDefaults();  // card to be detected, 44100 Hz, 16-bit stereo
bool MusicSetup();        // the text-mode dialogue; true when confirmed
void MeasureRetrace(uint16_t& retrace_sync);
void MusicInit();
MusicModule* MusicLoad(const char* name);
void MusicPlay(MusicModule* module, int extra_channels);
void StartRetraceTimer(uint16_t retrace_sync, void (*routine)(), void (*unused1)(), void (*unused2)());
PlayerInfo MusicGetInfo();
void StopRetraceTimer();
void MusicStop(MusicModule* module);
void MusicFree(MusicModule* module);
void MusicClose();
