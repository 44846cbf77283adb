// The demo driver: the program's sequence from the banner to the farewell
// line, and the retrace routine that advances FrameCount.
#pragma once

// Called by the program's main() once the host is chosen; returns the exit
// code (the program ends through Halt).
int DemoMain();

// The retrace routine: FrameCount advances on every second call.
void FrameTick();
