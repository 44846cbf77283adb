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
// Opens the null device on any of descriptors 0, 1 and 2 that is closed, so
// no file opened later takes their place. Called by main() right after
// OsStart, before anything is opened.
void OsKeepStandardDescriptorsOpen();

// Local wall-clock time of day in milliseconds since midnight; read by the
// machine's DOS time of day.
uint32_t OsLocalTimeOfDayMs();

// The directory the program file lives in ("" when unknown); main() looks
// for the data directory beside it.
std::string OsProgramDirectory();
// The current directory, of any length; "" when it cannot be named (it was
// removed, or cannot be read). main() keeps it for outputs.
std::string OsCurrentDirectory();
// Makes `path` the current directory; false (errno set) on failure. main().
bool OsChangeDirectory(const std::string& path);
// `path` as it names a file from the current directory, made independent of
// it ("" for a relative path when the current directory cannot be named);
// main(), for the output paths before it changes to the data directory.
std::string OsAbsolutePath(const std::string& path);
// `name` in the directory `dir`, with the system's own separator: the
// screenshots' and the data directory's paths, as messages name them.
std::string OsJoinPath(const std::string& dir, const std::string& name);
// True when the file exists; true with `readable` only when it can be read.
bool OsFileExists(const std::string& path);
bool OsFileReadable(const std::string& path);
// True when `path` is a directory (through links); the video's final name.
bool OsIsDirectory(const std::string& path);
// std::fopen for a UTF-8 path, always in binary mode (no line-end
// translation): the outputs, the screenshots and the data files.
std::FILE* OsOpenFile(const std::string& path, const char* mode);
// Removes a file; false when it could not. The video export's part files.
bool OsRemoveFile(const std::string& path);
// Makes the directory and its parents: "" when it exists after, else the
// reason. The PNG frames' directory.
std::string OsMakeDirectories(const std::string& path);

// Opens a data file for reading, only when it is a regular file: a FIFO is
// opened without waiting for a writer and refused, as are directories and
// devices. Sets `size` (64 bits) and returns the stream; or returns null and
// sets `why` in words for a person ("file not found", "permission denied",
// "not a regular file (a directory)"). Called by the DOS file services.
std::FILE* OsOpenRegularFile(const std::string& path, uint64_t& size, std::string& why);
// Moves a stream to an absolute position (past 4 GiB too); false on failure.
bool OsSeek(std::FILE* f, uint64_t position);
// Gives a file a new name, replacing a file of that name; false when it
// could not. The video and the PNG frames, once whole.
bool OsRenameFile(const std::string& from, const std::string& to);

// The address of `symbol` in the shared library `library` when the process
// has already loaded it, else null. The live window reaches Xlib this way.
void* OsLoadedLibrarySymbol(const char* library, const char* symbol);

// True when the named program is found on PATH (on Windows also beside this
// program, never in the current directory): the video export's ffmpeg.
bool OsProgramOnPath(const char* name);
// How a user of this system installs the named program, for the message
// that says it is missing ("on Debian: apt-get install ffmpeg").
std::string OsInstallAdvice(const char* program);
// Starts the program args[0], found on PATH, with `args` (no shell), in a
// process group of its own so that Ctrl+C in the terminal reaches only this
// program, which then stops the child itself. With `to_stdin` its standard
// input is a pipe whose write end is returned there, as a buffered stream
// written with OsChildWrite and closed with OsChildClose; without, the null
// device. Returns the process id, -1 on failure. Called by the video export.
int OsSpawn(const std::vector<std::string>& args, std::FILE** to_stdin);
// Writes to, and closes, a child's input: a child that went away makes the
// call fail (false); it never raises SIGPIPE in this program.
bool OsChildWrite(std::FILE* to_child, const void* data, size_t size);
bool OsChildClose(std::FILE* to_child);
// Waits for a process started by OsSpawn: its exit code, 128 when killed.
// While it waits, `give_up` (when given) is asked every few milliseconds;
// once it says true the process is killed and reaped, and -1 is returned.
int OsWait(int pid, bool (*give_up)() = nullptr);

// Opens an output for writing. When `path` names a pipe, FIFO, device or
// socket, the output streams straight to it (`temporary` is left empty); a
// FIFO is waited for until a reader opens it or a stop is asked for (then
// null, errno EINTR). Otherwise a new file is made beside the file `path`
// names (a symbolic link followed), under a name no file had, returned in
// `temporary`; `final_path` is set to the name it is to be given. A file the
// user may write in a directory that takes no new file is written in place
// (`temporary` empty). Null with errno set when it cannot be opened. Called
// by the output files (virtual/output_file.cpp).
std::FILE* OsOpenOutput(const std::string& path, std::string& temporary, std::string& final_path);

// What makes two paths one file, for refusing two outputs on one file: for
// an existing file its device and inode (so links and /dev/stdout count),
// else the absolute path with every symbolic link followed. Empty for a
// character device such as /dev/null, which any number of outputs may share.
std::string OsFileIdentity(const std::string& path);
// The same for the file standard output, or standard error, goes to now.
std::string OsStandardOutputIdentity();
std::string OsStandardErrorIdentity();
// True when the stream can be rewound (a regular file or a device), false
// for a pipe, socket or terminal.
bool OsSeekable(std::FILE* f);

// Standard error silenced and given back, around library calls that print
// lines of their own (the live host's window and sound start-up). Nested
// calls are not supported.
void OsSilenceStandardError();
void OsRestoreStandardError();

// The stop signals: Ctrl+C, the termination request, the terminal's
// hang-up, a reader of an output that went away, Ctrl+\\, the CPU time
// limit, the two user signals and the alarm (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM): `handler` is called
// with the exit code the program should end with (128 + the signal's
// number: 130, 143, 129, 141, 131, 152, 138, 140, 142), from the signal
// context, so it may only store it. The calls are not restarted, and every
// output that streams to a pipe, FIFO or socket (OsOpenOutput, OsSpawn's
// pipe) stops waiting for its reader, so a write blocked there fails at once
// and the run can end. A signal the program was started with ignored (nohup,
// a background job) stays ignored. Null gives back what was there before.
// On Windows: Ctrl+C or Ctrl+Break (130), the console closing, log-off or
// shut-down (143). Called by the live and the virtual host.
void OsCatchInterrupts(void (*handler)(int exit_code));
// The exit code of the first stop signal taken since OsCatchInterrupts set a
// handler, 0 while none came: for a loop that waits on something outside
// the program (a child, a pipe) and must give up when a stop is asked for,
// such as the video export. Safe on any thread.
int OsStopRequested();
// A write past the file size limit (ulimit -f) fails like one to a full
// disk instead of killing the program with SIGXFSZ, so the output is named
// and finished. Called by the virtual host before it opens its outputs.
void OsFailWritesPastTheSizeLimit();
// The signal's name for an exit code OsCatchInterrupts gives ("SIGTERM").
const char* OsInterruptName(int exit_code);

// The value of an environment variable, removed from the environment so
// that programs started later do not see it; "" when unset. Read by the
// live host as it opens (what a restart of the program kept).
std::string OsTakeEnvironment(const char* name);
// Sets an environment variable for the program about to be restarted.
void OsSetEnvironment(const char* name, const std::string& value);
// Replaces the running program by a fresh start of the same program file
// with `args` (after the program's name), from directory `dir`, under the
// name it was started with (argv[0] and the file it named, resolved as it
// started), so the process keeps its name. Returns only on failure (errno
// set). Called by the live host's back key.
void OsRestartProgram(const std::vector<std::string>& args, const std::string& dir);

// The user's folders, for the live host's screenshots: the home folder
// ($HOME; on Windows the profile folder) and the Pictures folder
// (XDG_PICTURES_DIR in user-dirs.dirs, else ~/Pictures; on Windows the
// known folder), "" when unknown.
std::string OsHomeDirectory();
std::string OsPicturesDirectory();
// True when `path` is a directory this program can make files in.
bool OsDirectoryWritable(const std::string& path);
// True when `path` is the root of a file system ("/"; on Windows a drive's
// or a share's root).
bool OsIsFileSystemRoot(const std::string& path);
// True when `path` ends in a name Windows gives a device in every folder
// (AUX, PRN, COM1..COM9, LPT1..LPT9, CONIN$, CONOUT$, with any extension):
// writing there reaches the device, not a file. NUL and CON are not
// counted: they are asked for on purpose. Always false elsewhere. The
// virtual host refuses such outputs.
bool OsNamesReservedDevice(const std::string& path);
