// How the virtual host's file outputs end: all renamed to their names, or
// all removed. Used by virtual/host.cpp as the run ends.
#pragma once

#include "platform/virtual/output_file.h"
#include "platform/virtual/video_export.h"
#include "platform/virtual/wav.h"

// Whether a run that ends with `code` failed: an output could not be made
// or written (73, 74), or memory ran out (203). Its outputs are removed and
// the files they would have replaced stay as they were.
bool RunFailed(int code);

// Once the frame log and the WAV are closed (the WAV ended): with `keep`,
// finishes the video (abandoned when `stopped` says a signal came) and
// gives each output its name; without, removes every one. False, with a
// line, when a kept output could not be finished or named: then none of
// the frame log and WAV is.
bool FinishOutputs(OutputFile& frame_log, WavWriter& wav, VideoExport& video, bool keep, bool (*stopped)());
