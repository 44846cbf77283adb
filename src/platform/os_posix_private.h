// What the POSIX files of the OS layer share (os_posix.cpp,
// os_posix_stops.cpp); nothing else includes it.
#pragma once

// Registers a descriptor that streams to a pipe, FIFO or socket: once a stop
// signal comes it is made non-blocking, so a write waiting there for a
// reader fails at once. Called by OsSpawn for the child's input pipe and by
// OsOpenOutput.
void WritesEndOnStop(int fd);
