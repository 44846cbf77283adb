// The sound kit over libopenmpt: loads the S3M module, renders it for the
// host's audio output and keeps a timeline of which row each rendered sample
// belongs to, so the row reported is the row being heard. The module loops
// for ever (a fade-out would report row 0) and renders without dither, so
// two renders are byte-identical.
#include "sound/sound.h"
#include "sound/rows_elsewhere.h"

#include <libopenmpt/libopenmpt.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "platform/audio.h"
#include "platform/machine.h"

struct MusicModule {
  openmpt_module* player = nullptr;
  int heard_filter_taps = 0;  // the player's own interpolation, for music someone hears
  bool unheard = false;       // mixed without interpolation now
  // Offered to a host that works the rows out elsewhere, which took them:
  // its rows come first. At this rate, the kit's, or MusicRowsOpen's.
  bool rows_elsewhere = false;
  int rows_rate_hz = 0;
  int64_t mixed_slices = 0;  // slices this player has mixed, from the start
};

namespace {

// One entry a rendered slice: the sample frame just past it and the row of
// its last frame. A ring of 4,096 slices covers a minute of audio: more than
// a device queues, and four times what the virtual clock mixes ahead.
struct TimelineEntry {
  int64_t end_frame;
  uint16_t order, pattern, row;
};
constexpr int kTimelineSize = 4096;
constexpr int kSliceFrames = 630;

TimelineEntry Timeline[kTimelineSize];
// Entries written so far. Guarded by AudioLock where the host has one; the
// virtual clock mixes ahead on a thread of its own without it, and the count,
// stored after the entry it adds, publishes that entry to the main thread.
std::atomic<int64_t> TimelineCount{0};
int64_t RenderedFrames = 0;
MusicModule* Playing = nullptr;
MusicModule* RowsOffered = nullptr;  // the module whose rows the host works out elsewhere
int RenderRate = 44100;

// A module is read whole into memory; real S3M files are well under 1 MB, so
// anything past this is no module the kit will hold.
constexpr uint64_t kModuleCapBytes = uint64_t(64) << 20;

// The kit's stops end the run with 1, so a script sees the failure.
constexpr int kSoundErrorCode = 1;

[[noreturn]] void SoundError(const std::string& message, const std::string& detail) {
  StandardErrorLine(detail);
  StopTimer();
  AudioStop();
  BiosSetMode(0x03);  // text mode, as the graphics unit's SetTextMode sets it
  ConsoleWriteLine("Sound Error: " + message);
  Halt(kSoundErrorCode);
}

// Heard by no one (the virtual clock with no WAV or video, a jump's
// fast-forward), the music is mixed without interpolation: the player steps
// through its rows by the sample count alone and its voices move by the
// same steps, so the rows stay the same, and so does the music mixed once
// someone listens again. Asked at every render, as a jump begins and lands
// in the middle of the music.
void MixForListener(MusicModule* module) {
  const bool unheard = AudioUnheard();
  if (unheard == module->unheard) return;
  module->unheard = unheard;
  openmpt_module_set_render_param(module->player, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  unheard ? 1 : module->heard_filter_taps);
}

// One slice mixed by `player` into `out` (silence past what it gives), and
// its order, pattern and row after it: the same calls in the same order
// wherever the slice is mixed, so the rows are the same.
void MixSlice(openmpt_module* player, int rate_hz, int16_t* out, int frames, uint16_t rows[3]) {
  const size_t got = openmpt_module_read_interleaved_stereo(player, rate_hz, size_t(frames), out);
  for (size_t i = got * 2; i < size_t(frames) * 2; ++i) out[i] = 0;
  rows[0] = uint16_t(openmpt_module_get_current_order(player));
  rows[1] = uint16_t(openmpt_module_get_current_pattern(player));
  rows[2] = uint16_t(openmpt_module_get_current_row(player));
}

// The rows of slice `count` as the host worked them out elsewhere, with
// silence for its sound; or, when it has none (not yet, or no more), the
// slice mixed here, after the slices this player was spared (which the
// host only spares at 630 frames a slice, the virtual clock's).
void TakeOrMixSlice(MusicModule* module, int64_t count, int16_t* out, int frames, uint16_t rows[3]) {
  if (module->rows_elsewhere && AudioRowsElsewhere(count, rows)) {
    for (size_t i = 0; i < size_t(frames) * 2; ++i) out[i] = 0;
    return;
  }
  uint16_t spared[3];
  while (module->mixed_slices < count) {
    MixSlice(module->player, RenderRate, out, kSliceFrames, spared);
    ++module->mixed_slices;
  }
  MixSlice(module->player, RenderRate, out, frames, rows);
  ++module->mixed_slices;
}

// Called with the audio lock held (the device's callback, or the retrace
// step of the virtual clock).
void RenderMusic(int16_t* out, int frames) {
  if (Playing) MixForListener(Playing);
  while (frames > 0) {
    int slice = frames < kSliceFrames ? frames : kSliceFrames;
    const int64_t count = TimelineCount.load(std::memory_order_relaxed);  // written here alone
    uint16_t rows[3] = {0, 0, 0};
    if (Playing) TakeOrMixSlice(Playing, count, out, slice, rows);
    else for (size_t i = 0; i < size_t(slice) * 2; ++i) out[i] = 0;
    RenderedFrames += slice;
    TimelineEntry& e = Timeline[count % kTimelineSize];
    e.end_frame = RenderedFrames;
    if (Playing) {
      e.order = rows[0];
      e.pattern = rows[1];
      e.row = rows[2];
    }
    TimelineCount.store(count + 1, std::memory_order_release);
    out += slice * 2;
    frames -= slice;
  }
}

// The timeline entry covering the sample frame the listener hears now.
PlayerInfo HeardInfo() {
  PlayerInfo info;
  int64_t heard = AudioHeardFrames();
  AudioLock();
  const int64_t count = TimelineCount.load(std::memory_order_acquire);
  if (count > 0) {
    const int64_t oldest = count > kTimelineSize ? count - kTimelineSize : 0;
    auto ends = [](int64_t entry) { return Timeline[entry % kTimelineSize].end_frame; };
    // The first slice that ends at or after the heard frame (the newest when
    // none does, the oldest kept when all do). Ends only grow, so it is
    // found by steps back from the newest that double, then halving: a
    // few entries read, all near the newest, even when the virtual clock
    // has mixed many slices ahead of what is heard.
    int64_t pick = count - 1;
    if (ends(pick) >= heard) {
      int64_t below = oldest - 1;  // an entry that ends before it, or none
      for (int64_t step = 1;; step *= 2) {
        const int64_t probe = pick - step;
        if (probe < oldest) break;
        if (ends(probe) < heard) {
          below = probe;
          break;
        }
        pick = probe;
      }
      while (pick - below > 1) {
        const int64_t middle = below + (pick - below) / 2;
        if (ends(middle) >= heard) pick = middle;
        else below = middle;
      }
    }
    const TimelineEntry& e = Timeline[pick % kTimelineSize];
    info.Order = e.order;
    info.Pattern = e.pattern;
    info.Row = e.row;
  }
  AudioUnlock();
  return info;
}

int HeardRow() { return Playing ? int(HeardInfo().Row) : -1; }

uint32_t Le(const uint8_t* at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | at[i];
  return v;
}

// An S3M module whose sample headers, samples or patterns lie, wholly or in
// part, past the end of the file is cut short: the player would play
// silence where they are missing and call it a module. Returns what is
// missing, in words, or "" when every block is inside. Other formats are
// the player's to judge.
std::string S3mBlockPastTheEnd(const uint8_t* file, uint64_t size) {
  if (size < 0x60 || Le(file + 0x2C, 4) != Le(reinterpret_cast<const uint8_t*>("SCRM"), 4)) return "";
  const uint64_t orders = Le(file + 0x20, 2), instruments = Le(file + 0x22, 2), patterns = Le(file + 0x24, 2);
  const uint64_t pointers = 0x60 + orders;
  if (pointers + 2 * (instruments + patterns) > size) return "its order list and block pointers are cut short";
  std::string sample_missing;  // said after the patterns, which come first in the file
  for (uint64_t i = 0; i < instruments; ++i) {
    const uint64_t at = uint64_t(Le(file + pointers + 2 * i, 2)) * 16;
    if (at == 0) continue;
    if (at + 0x50 > size) return "the header of sample " + std::to_string(i + 1) + " lies past its end";
    const uint8_t* header = file + at;
    if (header[0] != 1) continue;  // not a sample (an AdLib instrument or nothing)
    const uint64_t data = (uint64_t(header[0x0D]) << 16 | Le(header + 0x0E, 2)) * 16;
    const uint64_t bytes = uint64_t(Le(header + 0x10, 4)) * (header[0x1F] & 4 ? 2 : 1) * (header[0x1F] & 2 ? 2 : 1);
    if (bytes > 0 && data + bytes > size && sample_missing.empty())
      sample_missing = "sample " + std::to_string(i + 1) + " lies past its end";
  }
  for (uint64_t p = 0; p < patterns; ++p) {
    const uint64_t at = uint64_t(Le(file + pointers + 2 * (instruments + p), 2)) * 16;
    if (at == 0) continue;  // an empty pattern
    if (at + 2 > size || at + Le(file + at, 2) > size) return "pattern " + std::to_string(p) + " lies past its end";
  }
  return sample_missing;
}

// The player of a module, as the kit plays it: from its first order,
// looping for ever, without dither. The lengths of its subsongs, which
// libopenmpt finds by playing the whole song through at load, are never
// asked for. Null, with the player's reason in `why`, when it is none.
openmpt_module* OpenPlayer(const uint8_t* bytes, size_t size, std::string& why) {
  int error = 0;
  const char* error_message = nullptr;
  static const openmpt_module_initial_ctl kLoadCtls[] = {{"load.skip_subsongs_init", "1"}, {nullptr, nullptr}};
  openmpt_module* player = openmpt_module_create_from_memory2(
      bytes, size, openmpt_log_func_silent, nullptr, nullptr, nullptr, &error, &error_message,
      kLoadCtls);  // the kit reports failures itself, in one line
  why = error_message ? error_message : "not a module";
  openmpt_free_string(error_message);
  if (!player) return nullptr;
  openmpt_module_set_repeat_count(player, -1);
  openmpt_module_ctl_set_integer(player, "dither", 0);
  return player;
}

}  // namespace

MusicModule* MusicRowsOpen(const uint8_t* bytes, size_t size, int rate_hz) {
  std::string why;
  openmpt_module* player = OpenPlayer(bytes, size, why);
  if (!player) return nullptr;
  // As MixForListener sets it when no one listens.
  openmpt_module_set_render_param(player, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  MusicModule* module = new MusicModule;
  module->player = player;
  module->unheard = true;
  module->rows_rate_hz = rate_hz;
  return module;
}

int MusicRowsMix(MusicModule* module, int slices, uint16_t* rows) {
  static int16_t ignored[kSliceFrames * 2];
  for (int i = 0; i < slices; ++i) {
    MixSlice(module->player, module->rows_rate_hz, ignored, kSliceFrames, rows + 3 * i);
    ++module->mixed_slices;
  }
  return slices;
}

SoundConfig& CurrentSoundConfig() {
  static SoundConfig config;
  return config;
}

void MusicSetDefaults() { CurrentSoundConfig() = SoundConfig{}; }

void MeasureRetrace(uint16_t& retrace_sync) {
  // Timer counts per displayed frame at 1193182 Hz and 70 frames a second.
  retrace_sync = uint16_t(1193182 / 70);
}

void MusicInit() {}

MusicModule* MusicLoad(const char* name) {
  DataFile* file = FileOpen(name);
  if (!file)
    SoundError("Could not open the module file",
               std::string(name) + ": cannot open the module file: " + FileOpenFailure());
  const uint64_t size = FileSize(file);
  if (size > kModuleCapBytes) {
    FileClose(file);
    SoundError("Module file too large", std::string(name) + ": the module file is " +
                                            std::to_string(size) + " bytes, more than the " +
                                            std::to_string(kModuleCapBytes) + " a module may have");
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!bytes) {
    FileClose(file);
    SoundError("Not enough memory for the module", std::string(name) + ": out of memory");
  }
  uint32_t got = FileRead(file, bytes.get(), uint32_t(size));
  FileClose(file);
  if (got != size) SoundError("Could not read the module file", std::string(name) + ": read failed");
  std::string missing = S3mBlockPastTheEnd(bytes.get(), size);
  if (!missing.empty())
    SoundError("Invalid module file", std::string(name) + ": the module is cut short: " + missing);
  // Offered before the player is made here, so that a host working the
  // rows out elsewhere loads the module beside this load, not after it.
  const int rate_hz = CurrentSoundConfig().rate_hz;
  const bool offered = AudioRowsElsewhereStart(bytes.get(), size_t(size), rate_hz);
  std::string why;
  openmpt_module* player = OpenPlayer(bytes.get(), size_t(size), why);
  if (!player) SoundError("Invalid module file", std::string(name) + ": not a playable module (" + why + ")");
  MusicModule* module = new MusicModule;
  module->player = player;
  openmpt_module_get_render_param(player, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  &module->heard_filter_taps);
  if (RowsOffered) RowsOffered->rows_elsewhere = false;  // the offer is this module's now
  RowsOffered = offered ? module : nullptr;
  module->rows_elsewhere = offered;
  module->rows_rate_hz = rate_hz;
  return module;
}

void MusicPlay(MusicModule* module, int) {
  const SoundConfig& config = CurrentSoundConfig();
  AudioFormat format;
  format.rate_hz = config.rate_hz;
  format.channels = config.channels;
  format.bits = config.bits;
  format.output = config.output;
  MixForListener(module);
  // The rows are a function of the module from its start, at the rate it
  // was offered at: worked out elsewhere only for a player that has mixed
  // nothing yet.
  if (module->mixed_slices != 0 || module->rows_rate_hz != format.rate_hz) module->rows_elsewhere = false;
  AudioLock();
  RenderRate = format.rate_hz;
  Playing = module;
  TimelineCount.store(0);
  RenderedFrames = 0;
  AudioUnlock();
  AudioStart(format, RenderMusic, HeardRow);
}

void StartRetraceTimer(uint16_t, void (*routine)(), void (*)(), void (*)()) { StartTimer(routine); }

PlayerInfo MusicGetInfo() { return HeardInfo(); }

void StopRetraceTimer() { StopTimer(); }

void MusicStop(MusicModule*) {
  AudioStop();
  Playing = nullptr;
}

void MusicFree(MusicModule* module) {
  if (!module) return;
  if (module == RowsOffered) RowsOffered = nullptr;
  openmpt_module_destroy(module->player);
  delete module;
}

void MusicClose() {}
