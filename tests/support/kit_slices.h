// The sound kit played slice by slice under the tests' host double, as the
// virtual clock's retrace steps play it: an output of its own takes the
// kit's renderer and renders 630 stereo frames only when the test asks, and
// the listener hears each slice as soon as it is rendered.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "sound/sound.h"
#include "support/test_host.h"

namespace test_host {

class KitSlices {
 public:
  static constexpr int kSliceFrames = 630;

  // Loads `module_name` from the current directory and plays it, heard by
  // no one when `unheard` (AudioNoOneListens may change it between slices).
  KitSlices(const char* module_name, bool unheard) : host_(*Get()), previous_(ActiveHost) {
    host_.audio_start = [](const AudioFormat&, AudioRender render) {
      Render_ = render;
      return true;
    };
    host_.audio_stop = [] { Render_ = nullptr; };
    host_.audio_heard_frames = [] { return HeardFrames_; };
    ActiveHost = &host_;
    HeardFrames_ = 0;
    AudioNoOneListens(unheard);
    MusicSetDefaults();
    module_ = MusicLoad(module_name);
    MusicPlay(module_, 0);
  }
  ~KitSlices() {
    MusicStop(module_);
    MusicFree(module_);
    AudioNoOneListens(false);
    ActiveHost = previous_;
  }
  KitSlices(const KitSlices&) = delete;
  KitSlices& operator=(const KitSlices&) = delete;

  // The next slice into `slice` (resized to 630 stereo frames), heard at
  // once; false when the kit renders no more.
  bool Render(std::vector<int16_t>& slice) {
    if (!Render_) return false;
    slice.resize(kSliceFrames * 2);
    Render_(slice.data(), kSliceFrames);
    HeardFrames_ += kSliceFrames;
    return true;
  }
  // The listener at sample frame `frames` from here on.
  void Hear(int64_t frames) { HeardFrames_ = frames; }

 private:
  inline static AudioRender Render_ = nullptr;
  inline static int64_t HeardFrames_ = 0;
  Host host_;
  const Host* previous_;
  MusicModule* module_ = nullptr;
};

}  // namespace test_host
