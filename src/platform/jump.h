// Jumps through the demo, and the scenes as the hosts have seen them.
//
// A jump (fast-forward) performs the virtual clock's retrace steps with
// nothing presented, captured or slept: the music is rendered and thrown
// away, the retrace routine and the keyboard run as usual. Every state it
// passes is therefore one a plain run passes, and a run with jumps is the
// plain run with frames left out. A jump lands on a displayed frame:
//   - frame R (--start SECONDS), or
//   - the first displayed frame of a scene (--start SCENE, --scenes under
//     the live host, the skip and back keys): the first frame, after the
//     driver began a shown scene at or after the target's place, on which
//     the graphics screen differs from the one the scene began on and is
//     not all black.
// Private to src/platform: used by the virtual host and the live host.
#pragma once

#include <cstdint>
#include <string>

// A step of the driver's sequence as it began, and the first frame it showed.
struct SceneSeen {
  int index = -1;
  std::string name;
  bool shown = false;
  int64_t first_frame = -1;  // R of its first displayed frame; -1 while none
};

// Called by a host for displayed frame r once the demo has drawn it and
// before it is shown or captured: notes a scene's first displayed frame.
// Returns true when the jump in progress lands on this frame; the jump is
// then over.
bool NoteDisplayedFrame(int64_t r);

// Whether a jump is in progress; asked by the hosts' waits.
bool Jumping();
// Start a jump, each replacing the one in progress: to frame r; to the
// first displayed frame of the first shown scene at place `index` or later;
// to that of the scene named `name` (or of the first shown one after it).
// A jump whose frame never comes runs to the end of the run, or live, to
// LiveJumpLands' bound. Called by JumpAtStart and by the live host's skip key.
void JumpToFrame(int64_t r);
void JumpToScene(int index);
void JumpToSceneNamed(const std::string& name);
// The place a jump to a scene aims at, or -1 (no jump, or one to a frame or
// to a scene not yet begun); the skip key goes one further than it.
int JumpTargetPlace();
// Ends the jump in progress where it is; called by the live host's pause.
void EndJump();
// A live host's jump step at frame r: the sample frames of music it renders
// and throws away at `rate_hz` (frame r's share, as the virtual clock takes
// it), and whether the jump lands on r. It lands on its frame (as
// NoteDisplayedFrame), or, still going at --max-seconds of demo time (a
// module that never comes back to the pattern start a scene waits for),
// there, with a line on standard error, and the run plays on live from that
// frame instead of fast-forwarding for ever. Called by the window's and the
// page's jump step.
int JumpSamplesOfFrame(int64_t r, int rate_hz);
bool LiveJumpLands(int64_t r);
// Arms the jump --start asks for; called by each host as it opens.
void JumpAtStart();
// When the run ends (at displayed frame r) before the jump --start asks for
// has landed, and no key replaced it, says so in one line on standard
// error. Called by the virtual clock's, the window's and the page's shutdown.
void SayStartNotReached(int64_t r);
// With it on, every step of the driver's sequence that begins jumps to the
// next shown scene's first frame; set by the live host with --scenes.
void JumpThroughWaits(bool on);
// A live delay of `left_us` met by a jump: performs its share of retrace
// steps (ceil(left_us x 70 / 1000000), as under the virtual clock) with
// `step`, a host's jump step, until the jump lands or ends; returns the
// microseconds of the delay still to wait live. Called by the window's and
// the page's delay.
int64_t JumpThroughDelay(int64_t left_us, bool (*step)());

// The step of the sequence begun last that shows, or null before the first
// (the live window title).
const SceneSeen* SceneBegun();
// The scene whose first frame was displayed last, or null before any; and
// the one whose first frame came before it, or null (the skip and back keys).
const SceneSeen* SceneOnScreen();
const SceneSeen* SceneBefore();
