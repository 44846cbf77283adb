// The few calls the platform makes to the operating system, behind one small
// interface so that another system adds one file beside os_posix.cpp. Paths
// are UTF-8 strings. Only src/platform and src/main.cpp call these.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Local wall-clock time of day in milliseconds since midnight; read by the
// machine's DOS time of day.
uint32_t OsLocalTimeOfDayMs();

// The directory the program file lives in ("" when unknown); main() looks
// for the data directory beside it.
std::string OsProgramDirectory();
// The current directory ("." when unknown); main() keeps it for outputs.
std::string OsCurrentDirectory();
// Makes `path` the current directory; false (errno set) on failure. main().
bool OsChangeDirectory(const std::string& path);
// True when `path` starts at the root, not at the current directory.
bool OsIsAbsolutePath(const std::string& path);
// True when the file exists; true with `readable` only when it can be read.
bool OsFileExists(const std::string& path);
bool OsFileReadable(const std::string& path);

// True when the named program is found on PATH (the video export's ffmpeg).
bool OsProgramOnPath(const char* name);
// Starts the program args[0], found on PATH, with `args` (no shell). With
// `to_stdin` its standard input is a pipe whose write end is returned there,
// as a buffered stream the caller closes (writing to it after the program
// ended gives an error, not a signal); without, the null device. Returns the
// process id, -1 on failure. Called by the video export.
int OsSpawn(const std::vector<std::string>& args, std::FILE** to_stdin);
// Waits for a process started by OsSpawn; its exit code, 128 when killed.
int OsWait(int pid);

// Standard error silenced and given back, around library calls that print
// lines of their own (the live host's sound start-up). Nested calls are not
// supported.
void OsSilenceStandardError();
void OsRestoreStandardError();

// Ctrl+C and the termination request: `handler` is called with the exit code
// the program should end with (130 or 143), from the signal context, so it
// may only store it. Null restores the defaults. Called by the live host.
void OsCatchInterrupts(void (*handler)(int exit_code));

// The value of an environment variable, removed from the environment so
// that programs started later do not see it; "" when unset. Read by the
// live host as it opens (what a restart of the program kept).
std::string OsTakeEnvironment(const char* name);
// Sets an environment variable for the program about to be restarted.
void OsSetEnvironment(const char* name, const std::string& value);
// Replaces the running program by a fresh start of the same program file
// with `args` (after the program's name), from directory `dir`. Returns
// only on failure (errno set). Called by the live host's back key.
void OsRestartProgram(const std::vector<std::string>& args, const std::string& dir);
