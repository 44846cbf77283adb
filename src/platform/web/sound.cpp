// The browser host's sound: the music is rendered here and queued to the
// page's AudioWorklet a little ahead of what it has played (further ahead
// while the tab is hidden); the heard position is what the worklet has
// played minus the output's latency. Until a user gesture lets the
// AudioContext run, the music plays silently in real time, as with no
// sound card. The music's frame 0 belongs to the retrace it started on;
// whenever the sound heard falls behind the picture shown on that count
// (the output's latency at the start, an audio clock a busy machine keeps
// behind, a page the browser froze), the worklet skips the music missed,
// so sound and picture are in step again.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/jump.h"
#include "platform/pc.h"
#include "platform/web/web_private.h"

EM_JS(int, web_hidden, (), { return Module.web.hidden() ? 1 : 0; });
EM_ASYNC_JS(int, web_audio_open, (int rate_hz, int channels, int bits),
            { return await Module.web.audioOpen(rate_hz, channels, bits); });
EM_JS(int, web_audio_running, (), { return Module.web.audioRunning() ? 1 : 0; });
EM_JS(void, web_audio_begin, (), { Module.web.audioBegin(); });
EM_JS(void, web_audio_hold, (int held), { Module.web.audioHold(held !== 0); });
EM_JS(void, web_audio_skip, (double frames), { Module.web.audioSkip(frames); });
EM_JS(void, web_audio_gain, (double gain), { Module.web.audioGain(gain); });
EM_JS(double, web_audio_played, (), { return Module.web.audioPlayed(); });
EM_JS(double, web_audio_latency, (), { return Module.web.audioLatency(); });
EM_JS(void, web_audio_post, (const int16_t* stereo, int frames),
      { Module.web.audioPost(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2)); });
EM_JS(void, web_audio_stop, (), { Module.web.audioStop(); });
EM_JS(void, web_sound_chosen, (int output, int rate_hz, int channels, int bits),
      { Module.web.soundChosen([output, rate_hz, channels, bits]); });

namespace webhost {
namespace {

AudioRender Render = nullptr;
AudioFormat Format;
AudioFormat Chosen;             // as the set-up dialogue chose it, kept by seeks and back
enum class Sound { kOff, kSilent, kWorklet } Mode = Sound::kOff;
bool WorkletOpen = false;       // the page has an AudioWorklet for this run
int64_t RenderedFrames = 0;     // by the kit's count, from this start
int64_t WorkletBase = 0;        // the kit's frame the worklet's count starts from
int64_t SilentStartFrames = 0;  // rendered when silent play began
int64_t SilentRetraces = 0;     // retraces since then
int64_t LastHeard = 0;
// The displayed frame the music's first frame belongs to: the retrace the
// music was started on, whatever the opening of the output took after it.
int64_t MusicStartFrame = 0;
bool Held = false;
// How late the sound was at the wait before (ms), and whether the page
// came back from a freeze since.
double LateBeforeMs = 0;
bool Returned = false;
double FigureMs = 0;  // sound minus picture as the last wait found it
double DryAtMs = -1;  // when what the last feed queued runs out, page time
std::vector<int16_t> Block;

void RenderInto(int frames) {
  Block.resize(size_t(frames) * 2);
  Render(Block.data(), frames);
  RenderedFrames += frames;
}

double Played() { return double(WorkletBase) + web_audio_played(); }

// The worklet's frames heard so far, on the kit's count.
int64_t WorkletHeard() {
  double heard = web_audio_played() - web_audio_latency();
  return WorkletBase + std::max<int64_t>(0, int64_t(heard));
}

// Drops the music heard late: what the worklet skips counts as played,
// from the queue's front and then from what comes.
void SkipHeard(int64_t frames, const char* why) {
  WorkletBase += frames;
  web_audio_skip(double(frames));
  char line[80];
  std::snprintf(line, sizeof line, "%s %lld", why, static_cast<long long>(frames));
  HostLog(line);
}

// When the sound heard now was due minus when the picture the timeline
// stands at was due, both on the music's time. Right after the timeline
// caught up (a wait), as later work (the music rendered, the frame drawn)
// keeps the timeline where it stood while the sound plays on.
double LateNowMs() {
  double heard_ms = (double(WorkletBase) + web_audio_played() - web_audio_latency()) * 1000.0 / Format.rate_hz;
  double picture_ms = PictureMs() - double(MusicStartFrame) * 1000.0 / 70.0;
  return picture_ms - heard_ms;
}

void BeginWorklet() {
  DryAtMs = -1;
  WorkletBase = RenderedFrames;
  web_audio_begin();
  LateBeforeMs = 0;
  FigureMs = 0;
}

}  // namespace

AudioFormat ChosenSound() { return Chosen; }
int SoundRateHz() { return Format.rate_hz; }

void RebaseSilent() {
  SilentStartFrames = RenderedFrames;
  SilentRetraces = 0;
}

void RenderAndDiscard(int frames) {
  if (Render && frames > 0) RenderInto(frames);
}

// Silent play: the music moves on in real time, one retrace's worth a
// retrace, and nobody hears it.
void SilentStep() {
  if (Mode != Sound::kSilent || !Render) return;
  ++SilentRetraces;
  int64_t due = SilentStartFrames + SilentRetraces * Format.rate_hz / 70;
  int frames = int(std::clamp<int64_t>(due - RenderedFrames, 0, Format.rate_hz / 10));
  if (frames > 0) RenderInto(frames);
}

namespace {

// Not while paused, nor from the moment a jump may step: the music a jump
// renders is its own, thrown away, so that it lands where the virtual
// clock's run stands.
bool Feeding() { return Render && !Paused && !JumpHeld && !(Jumping() && !SetupDialogueOnScreen.load()); }

// The worklet's queue up to its lead: a quarter of a second ahead of what
// is played (a busy machine may keep the page from its timers that long),
// or two and a half seconds while the page is hidden and wakes only once a
// second (on a busy machine a wake can come half a second late). A pause,
// a landing and the volume act on what is heard at once, whatever is
// queued, and a jump counts what is queued as its own (RenderedAhead).
void TopUp() {
  double played_at_ms = emscripten_get_now();
  int64_t played = int64_t(Played());
  int64_t lead = web_hidden() ? Format.rate_hz * 5 / 2 : Format.rate_hz / 4;
  // When what is queued runs out, and the silence the worklet plays for
  // want of what comes next: the queue's end as the last feed left it, or
  // now if more was played since than it knew; each block then plays from
  // the moment it is posted or the end of the one before, whichever is
  // later. A feed that came after the queue ran out (a wake a busy machine
  // held back) or a machine too busy to render the music as fast as it
  // plays (a hidden page's thread, run at a lower priority beside a busy
  // machine) leaves silence; the record says how much, so it is told
  // from a fault of the page's own.
  double ms_per_frame = 1000.0 / Format.rate_hz;
  // After a begin or a hold nothing ran out: the worklet waits for the first block.
  bool counting = DryAtMs >= 0 && !Held;
  double end_ms = played_at_ms + double(RenderedFrames - played) * ms_per_frame;
  if (counting) end_ms = std::min(end_ms, DryAtMs);
  double dry_ms = 0;
  while (RenderedFrames < played + lead) {
    int frames = int(std::min<int64_t>(played + lead - RenderedFrames, 2048));
    RenderInto(frames);
    web_audio_post(Block.data(), frames);
    double posted_ms = emscripten_get_now();
    if (!counting) end_ms = std::max(end_ms, posted_ms);
    counting = true;
    if (posted_ms > end_ms) {
      dry_ms += posted_ms - end_ms;
      end_ms = posted_ms;
    }
    end_ms += frames * ms_per_frame;
  }
  if (dry_ms > 1.0) {
    char line[48];
    std::snprintf(line, sizeof line, "fed late %.0f ms", dry_ms);
    HostLog(line);
  }
  DryAtMs = end_ms;
}

}  // namespace

void FeedAudio() {
  if (!Feeding()) return;
  if (Mode == Sound::kSilent && WorkletOpen && web_audio_running()) {
    // A gesture has let the sound start: the worklet plays from here on.
    Mode = Sound::kWorklet;
    BeginWorklet();
  }
  if (Mode != Sound::kWorklet) return;
  // The sound heard more than 20 ms after its picture (the output's latency
  // at the start, the opening of the output, an audio clock that a busy
  // machine keeps behind the page's): as much of the music is dropped, so
  // what is heard is the sound of the picture shown, within a tick.
  // Late at two waits running, and by the smaller of the two: a worklet's
  // report read late on a busy page, or a wait that came late, is not
  // taken for sound heard late, and no more is dropped than was late.
  // A page back from a freeze (its audio clock stood while its time ran
  // on) is set in step the same way, at its first wait.
  if (!Held) {
    double late_ms = LateNowMs();
    FigureMs = late_ms;
    if (late_ms > 20.0 && LateBeforeMs > 20.0) {
      int64_t skip = std::llround(std::min(late_ms, LateBeforeMs) * Format.rate_hz / 1000.0);
      SkipHeard(skip, Returned ? "resync" : "late");
      Returned = false;
      FigureMs = LateNowMs();
      late_ms = 0;
    }
    LateBeforeMs = late_ms;
  }
  TopUp();
}

int64_t RenderedAhead() {
  return Mode == Sound::kWorklet ? std::max<int64_t>(0, RenderedFrames - int64_t(Played())) : 0;
}

void HoldSound(bool held) {
  Held = held;
  DryAtMs = -1;  // held, the queue stands: nothing runs out meanwhile
  web_audio_hold(held);
}

void RestartSoundHere() {
  if (Mode == Sound::kWorklet) BeginWorklet();
}

// Between the run's waits: no wait, so no step in keeping the sound in step.
void TopUpSound() {
  if (Feeding() && Mode == Sound::kWorklet) TopUp();
}

// Called from the page's event, before the 70 Hz timeline has caught up
// with the time the freeze took: the waits that follow find the sound as
// late as the freeze was long, and drop it (FeedAudio).
void ResyncSound() {
  if (Mode == Sound::kWorklet) Returned = true;
}

// 0 in step, positive when the sound comes after its picture (late),
// negative when it comes first.
double AudioMinusPictureMs() { return Mode == Sound::kWorklet ? FigureMs : 0; }

void SetGain(double gain) { web_audio_gain(gain); }

bool WebAudioStart(const AudioFormat& format, AudioRender render) {
  Chosen = format;
  MusicStartFrame = DemoFrames;
  web_sound_chosen(format.output, format.rate_hz, format.channels, format.bits);
  Format = format;
  if (Format.rate_hz < 8000 || Format.rate_hz > 96000) Format.rate_hz = 44100;
  Render = render;
  RenderedFrames = 0;
  LastHeard = 0;
  WorkletOpen = format.output >= 0 &&
                web_audio_open(Format.rate_hz, Format.channels == 1 ? 1 : 2, Format.bits == 8 ? 8 : 16);
  // The program resumed from a promise there; it goes on from a task of
  // its own instead, where a stop that follows at once ends it as any other
  // stop does (from a promise it would be reported as an error of the page).
  YieldToPage();
  if (format.output >= 0 && !WorkletOpen)
    HostErrorLine("no sound in this browser (Web Audio); the music plays silently");
  Mode = Sound::kSilent;
  RebaseSilent();
  HostLog("sound");
  FeedAudio();
  return WorkletOpen;
}

void WebAudioStop() {
  if (WorkletOpen) web_audio_stop();
  WorkletOpen = false;
  Render = nullptr;
  Mode = Sound::kOff;
}

int64_t WebHeardFrames() {
  // Paused, the heard position stands; jumping, all that is rendered counts
  // as heard, as under the virtual clock.
  if (Paused && !JumpHeld) return LastHeard;
  int64_t heard = Mode == Sound::kWorklet && !JumpHeld ? WorkletHeard() : RenderedFrames;
  heard = std::min(heard, RenderedFrames);
  // Never backwards, so the row the demo follows only moves on.
  if (heard < LastHeard) return LastHeard;
  LastHeard = heard;
  return heard;
}

int WebAudioOutputs(const char** names, int max) {
  if (max < 1) return 0;
  names[0] = "Web Audio (the browser's sound output)";
  return 1;
}

}  // namespace webhost
