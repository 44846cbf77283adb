// The demo driver: the program's sequence from the banner to the farewell
// line, and the retrace routine that advances FrameCount.
#pragma once

// Called by the program's main() once the host is chosen; returns the exit
// code (the program ends through Halt).
int DemoMain();

// The retrace routine: FrameCount advances on every second call.
void FrameTick();

// Every data file the demo reads, by name. main() hands the list to the
// virtual host, which refuses an output that would overwrite one of them.
extern const char* const kDataFiles[];
extern const int kDataFileCount;
