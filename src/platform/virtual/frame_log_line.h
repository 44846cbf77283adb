// The frame log's line for one displayed frame, as the virtual host writes
// it and the live and browser hosts' test logs show it (FrameLogText, pc.h).
#pragma once

#include <cstdint>

// Writes the line for displayed frame r, without its end, into line (96
// bytes are enough) and returns where it ends. Called by the virtual host's
// retrace step and FrameLogText, on the main thread.
char* FrameLogLine(char* line, int64_t r, bool with_row);
