// The sound kit's way to the audio output: forwarded to the chosen host.
#include "platform/audio.h"

#include <atomic>

#include "platform/pc.h"

// The sound kit's heard-row callback, and whether an output is open.
static int (*HeardRowSource)() = nullptr;
static bool OutputOpen = false;
// Set on the main thread; read by the render, on a device's thread too.
static std::atomic<bool> Unheard{false};

bool AudioStart(const AudioFormat& format, AudioRender render, int (*heard_row)()) {
  HeardRowSource = heard_row;
  OutputOpen = true;
  return ActiveHost->audio_start(format, render);
}

// The host's way to the rows worked out elsewhere, and whether the kit's
// music takes them now.
static const RowsElsewhere* RowsSource = nullptr;
static bool RowsTaken = false;

static void EndRowsElsewhere() {
  if (RowsTaken) RowsSource->stop();
  RowsTaken = false;
}

void AudioStop() {
  EndRowsElsewhere();
  if (!OutputOpen) return;
  ActiveHost->audio_stop();
  OutputOpen = false;
}

void AudioNoOneListens(bool unheard) { Unheard.store(unheard); }
bool AudioUnheard() { return Unheard.load(); }

void AudioRowsFrom(const RowsElsewhere* source) { RowsSource = source; }

bool AudioRowsElsewhereStart(const uint8_t* module, size_t bytes, int rate_hz) {
  EndRowsElsewhere();
  // Only for a run no one hears at all: one that someone hears needs its
  // samples, and a jump's unheard stretch ends in music heard.
  RowsTaken = RowsSource && AudioUnheard() && RowsSource->start(module, bytes, rate_hz);
  return RowsTaken;
}

bool AudioRowsElsewhere(int64_t slice, uint16_t rows[3]) { return RowsTaken && RowsSource->rows(slice, rows); }

int64_t AudioHeardFrames() { return ActiveHost->audio_heard_frames(); }
void AudioLock() { ActiveHost->audio_lock(); }
void AudioUnlock() { ActiveHost->audio_unlock(); }
int AudioOutputs(const char** names, int max) { return ActiveHost->audio_outputs(names, max); }
std::atomic<bool> SetupDialogueOnScreen{false};
static bool SoundKept = false;
static AudioFormat SoundChoice;

void SetupDialogueShowing(bool showing) { SetupDialogueOnScreen.store(showing); }

void KeepSoundChoice(const AudioFormat& choice) {
  SoundKept = true;
  SoundChoice = choice;
}

bool KeptSoundChoice(AudioFormat& choice) {
  if (SoundKept) choice = SoundChoice;
  return SoundKept;
}

bool SetupDialogueWanted() { return ActiveHost->interactive && !Options.no_setup; }

// The row the listener hears, or -1 while no music plays (frame log, live
// window title).
int AudioHeardRow() { return OutputOpen && HeardRowSource ? HeardRowSource() : -1; }
