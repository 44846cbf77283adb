// The browser host's pieces, shared by its files (private to src/platform/web):
//   host.cpp      the 70 Hz timeline, the waits, the host's tables, its opening
//   sound.cpp     the music queued to the page's AudioWorklet, its heard clock
//   controls.cpp  pause, seek, skip, back, volume, the title
//   input.cpp     what the page hands in: keys, taps, seeks; its calls into the program
//   mixer.cpp     the rows of a virtual run's music, from the page's mixer worker
//   screen.cpp    the screen handed to the page's canvas
// The page (page/*.js) is reached through its `Module.web` object.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace webhost {

// ---- host.cpp ------------------------------------------------------------------------------

// The demo's time in displayed frames R: retraces passed, not counting the
// set-up dialogue or a pause; a jump's steps while it jumps.
extern int64_t DemoFrames;
// After a pause or a jump's landing: the next retrace is a whole frame from
// now, and the silent music keeps time from where it stands.
void RebaseTimeline();
// The picture's time in milliseconds of demo time: R, and how far the
// retrace after it has come (for the page's audio-minus-picture figure).
double PictureMs();
// One run of the retrace routine (a jump's step).
void RunRetraceRoutine();
// Lets the page draw and answer, at once (a jump's steps and the virtual
// clock every 50 ms).
void YieldToPage();

// ---- sound.cpp -----------------------------------------------------------------------------

bool WebAudioStart(const AudioFormat& format, AudioRender render);
void WebAudioStop();
int64_t WebHeardFrames();
int WebAudioOutputs(const char** names, int max);
// The sound as the dialogue chose it (kept by seeks and back), and the rate played.
AudioFormat ChosenSound();
int SoundRateHz();
// Called for every retrace passed: silent play moves the music on.
void SilentStep();
// The silent music keeps time from where it stands (a new timeline).
void RebaseSilent();
// Tops the worklet's queue up; called after every catch-up.
void FeedAudio();
// A jump step's share of the music, rendered and thrown away.
void RenderAndDiscard(int frames);
// The music rendered and queued but not yet played: a jump from live play
// starts where the music is played (the live frame's own, as a landing
// begins it), so its first steps' shares are these.
int64_t RenderedAhead();
// A pause or a jump holds the worklet (it plays silence, keeps its queue).
void HoldSound(bool held);
// A landing: the worklet drops its queue and plays the music from here.
void RestartSoundHere();
// Between the run's waits (the page just hidden, the worklet asking for
// more): the queue filled to its lead at once.
void TopUpSound();
// The page came back from a freeze (or the back-forward cache): the next
// waits set the music heard where the 70 Hz timeline says it is.
void ResyncSound();
// When the sound heard was due minus when the picture shown was, in
// milliseconds: positive when the sound is late (the page's figure).
double AudioMinusPictureMs();
void SetGain(double gain);

// ---- mixer.cpp -----------------------------------------------------------------------------

// A virtual run no one hears takes its music's rows from the page's mixer
// worker; called by WebVirtualHost.
void MixRowsOnWorker();
// True from the kit's offer until the run takes the worker's rows: the
// worker's messages take turns of the page's thread, so the run lets the
// page in more often meanwhile. Asked by the virtual clock's yields.
bool MixerStarting();

// ---- controls.cpp --------------------------------------------------------------------------

extern bool Paused;    // the pause holds the timeline and the music
extern bool JumpHeld;  // a jump's steps run: all rendered counts as heard
// The page's codes for the watching keys, after the scan codes (page/keys.js).
enum WatchingKey { kPauseKey = 0x101, kSkipKey, kBackKey, kLouderKey, kSofterKey, kMuteKey, kPlayKey, kHoldKey,
                  kRewindKey, kForwardKey, kHomeKey };
void WatchingKeyPressed(int key);
// The position controls: displayed frame r, by a fresh run of the program
// that jumps there from its start; forward `from_here` (the arrow key) by a
// jump from where the run is.
void SeekTo(int64_t r, bool from_here);
// The volume control: the gain heard, in dB (kept in the keys' range).
void SetVolumeDb(int volume_db);
// When a jump is in progress (and no set-up dialogue shows), performs one
// retrace step of it and returns true.
bool JumpStep();
void UpdateTitle();
// The host opens: the volume, mute and pause a seek or back kept
// ([dB, muted, output, rate, channels, bits, paused]).
void OpenControls(const int* kept);

// ---- input.cpp -----------------------------------------------------------------------------

// Reads what the page has queued (keys, taps, seeks) and a request to quit.
void PumpEvents();
// The page's record of the host's events (morvademo.log), the window's test
// log in the same words.
void HostLog(const std::string& line);
// Whether a restart (seek back, back) has been handed to the page: the run
// ends without showing its last screen.
extern bool Restarting;

// ---- screen.cpp ----------------------------------------------------------------------------

// Hands the page the screen when it changed (and the state the bar shows).
void Present();
// The screen the run leaves, whether it changed or not.
void PresentFinal();

}  // namespace webhost
