// The few calls the platform makes to the operating system, behind one small
// interface so that another system adds one file beside os_posix.cpp. Paths
// are UTF-8 strings. Only src/platform and src/main.cpp call these.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Called first by main(): readies the standard streams for this system (on
// Windows, its console) and returns the program's arguments as UTF-8.
std::vector<std::string> OsStart(int argc, char** argv);
// Called with the exit code as the program ends (main's return, Halt): on
// Windows, a program with no console that ends with an error shows what it
// wrote to standard error in a message box.
void OsEnding(int exit_code);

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
// std::fopen for a UTF-8 path, always in binary mode (no line-end
// translation): the outputs, the screenshots and the data files.
std::FILE* OsOpenFile(const std::string& path, const char* mode);
// Removes a file; false when it could not. The video export's part files.
bool OsRemoveFile(const std::string& path);
// Makes the directory and its parents: "" when it exists after, else the
// reason. The PNG frames' directory.
std::string OsMakeDirectories(const std::string& path);

// True when the named program is found on PATH (on Windows also beside this
// program, never in the current directory): the video export's ffmpeg.
bool OsProgramOnPath(const char* name);
// How a user of this system installs the named program, for the message
// that says it is missing ("on Debian: apt-get install ffmpeg").
std::string OsInstallAdvice(const char* program);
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
