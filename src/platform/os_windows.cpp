// The operating system calls of os.h on Windows. Paths and texts are UTF-8
// everywhere else in the program; here they become the UTF-16 of the wide
// Windows calls, and back.
//
// The program is a window program (no console of its own, so a double-click
// opens none). Started from a console, through morvademo.com or directly,
// it attaches to that console and writes its text there as UTF-16, the only
// form every console shows correctly; redirected output stays UTF-8 bytes.
#include "platform/os.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <iterator>
#include <utility>
#include <thread>

// ---- Text -----------------------------------------------------------------------------

static std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

static std::string Utf8(const wchar_t* wide, int length = -1) {
  if (length < 0) length = int(wcslen(wide));
  if (length == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// ---- The console ------------------------------------------------------------------------
//
// When standard output or error is a console, the C library's stream is
// pointed at a pipe; a thread reads it, converts whole UTF-8 characters and
// writes them with WriteConsoleW. At exit the streams are flushed and the
// thread drains the pipe before the process ends.
//
// Started with no console and standard error going nowhere (a double-click,
// a shortcut), the thread keeps what is written to standard error, and a
// run that ends with an error shows it in a message box.

static HANDLE ConsoleOut = nullptr;   // the console the pipe's text goes to
static HANDLE ChildStdout = nullptr;  // what a started program's output goes to
static HANDLE ChildStderr = nullptr;
static std::thread* ConsolePump = nullptr;
static bool KeepingErrors = false;    // no console: standard error is kept here
static std::string KeptErrors;

static bool IsConsole(HANDLE h) {
  DWORD mode;
  return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

static HANDLE Duplicate(HANDLE h) {
  HANDLE copy = nullptr;
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return copy;
}

// Bytes of `text` that end in a whole UTF-8 character.
static size_t WholeCharacters(const std::string& text) {
  size_t end = text.size(), tail = 0;
  while (tail < 3 && tail < end && (uint8_t(text[end - 1 - tail]) & 0xC0) == 0x80) ++tail;
  if (tail == end) return end;
  uint8_t lead = uint8_t(text[end - 1 - tail]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return tail + 1 < need ? end - tail - 1 : end;
}

static void PumpToConsole(HANDLE read_end) {
  char buffer[4096];
  std::string pending;
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    size_t whole = WholeCharacters(pending);
    if (KeepingErrors) {
      if (KeptErrors.size() < 16384) KeptErrors.append(pending, 0, whole);
    } else {
      std::wstring wide = Wide(pending.substr(0, whole));
      DWORD written;
      if (!wide.empty()) WriteConsoleW(ConsoleOut, wide.data(), DWORD(wide.size()), &written, nullptr);
    }
    pending.erase(0, whole);
  }
  CloseHandle(read_end);
}

static int SavedStandardError = -1;

// The pump ends when the last write end is closed: the two streams' and a
// copy kept by OsSilenceStandardError at an exit in between.
static void StopConsolePump() {
  if (!ConsolePump) return;
  std::fflush(stdout);
  std::fflush(stderr);
  _close(1);
  _close(2);
  if (SavedStandardError >= 0) _close(SavedStandardError);
  ConsolePump->join();
  delete ConsolePump;
  ConsolePump = nullptr;
}

// The C library's descriptor `fd` (1 or 2) and its stream on the pipe's
// write end.
static void ToPipe(int fd, HANDLE write_end) {
  int pipe_fd = _open_osfhandle(intptr_t(Duplicate(write_end)), _O_WRONLY | _O_BINARY);
  if (pipe_fd < 0) return;
  _dup2(pipe_fd, fd);
  _close(pipe_fd);
  // The C library makes the copy inheritable; no started program gets it.
  SetHandleInformation(HANDLE(_get_osfhandle(fd)), HANDLE_FLAG_INHERIT, 0);
  std::FILE* stream = fd == 1 ? stdout : stderr;
  // Some C libraries give a stream that had no handle at start no
  // descriptor at all (-2), for good: it is pointed at its own again.
  if (_fileno(stream) != fd) {
    stream->_file = fd;
    std::clearerr(stream);
  }
  // Unbuffered, as on a console: the text shows when it is written, in order.
  setvbuf(stream, nullptr, _IONBF, 0);
}

static void SetUpConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  // A window program started from a console: a stream that was not
  // redirected goes to that console.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    for (auto [which, h] : {std::pair{STD_OUTPUT_HANDLE, &out}, std::pair{STD_ERROR_HANDLE, &err}}) {
      if (*h && *h != INVALID_HANDLE_VALUE) continue;
      *h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
      SetStdHandle(which, *h);
    }
  }
  ChildStdout = Duplicate(out);
  ChildStderr = Duplicate(err);
  bool out_console = IsConsole(out), err_console = IsConsole(err);
  // A stream sent to a file or a pipe writes its bytes as they are, LF line
  // ends and all (the C library opened it already at start).
  if (!out_console && out && out != INVALID_HANDLE_VALUE) _setmode(1, _O_BINARY);
  if (!err_console && err && err != INVALID_HANDLE_VALUE) _setmode(2, _O_BINARY);
  KeepingErrors = !out_console && !err_console && (!err || err == INVALID_HANDLE_VALUE);
  if (!out_console && !err_console && !KeepingErrors) return;
  ConsoleOut = Duplicate(err_console ? err : out);
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return;
  std::fflush(stdout);
  std::fflush(stderr);
  if (out_console) ToPipe(1, write_end);
  if (err_console || KeepingErrors) ToPipe(2, write_end);
  CloseHandle(write_end);
  ConsolePump = new std::thread(PumpToConsole, read_end);
  std::atexit(StopConsolePump);
}

void OsEnding(int exit_code) {
  if (!KeepingErrors) return;
  StopConsolePump();
  // 0 is a finished run, 130 and 143 one the user ended.
  if (exit_code == 0 || exit_code == 130 || exit_code == 143 || KeptErrors.empty()) return;
  MessageBoxW(nullptr, Wide(KeptErrors).c_str(), L"morvademo", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

std::vector<std::string> OsStart(int, char**) {
  SetUpConsole();
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; wide && i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

// ---- Time, files, directories --------------------------------------------------------------

uint32_t OsLocalTimeOfDayMs() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return uint32_t((local.wHour * 3600 + local.wMinute * 60 + local.wSecond) * 1000 + local.wMilliseconds);
}

std::string OsProgramDirectory() {
  std::wstring exe(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
  if (n == 0 || n >= exe.size()) return "";
  exe.resize(n);
  return Utf8(exe.c_str(), int(exe.rfind(L'\\')));
}

std::string OsCurrentDirectory() {
  wchar_t* cwd = _wgetcwd(nullptr, 0);
  if (!cwd) return "";
  std::string dir = Utf8(cwd);
  std::free(cwd);
  return dir;
}

bool OsChangeDirectory(const std::string& path) { return _wchdir(Wide(path).c_str()) == 0; }

// Against the current folder and its drive, as Windows itself resolves a
// name: "x" and "C:x" (that drive's own current folder), "\x" (the root of
// the current drive), "C:\x" and "\\server\share\x" as they are.
std::string OsAbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(Wide(path), error);
  return error ? "" : Utf8(full.c_str());
}

std::string OsJoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/' || dir.back() == ':') return dir + name;
  return dir + "\\" + name;
}

bool OsFileExists(const std::string& path) { return _waccess(Wide(path).c_str(), 0) == 0; }

bool OsFileReadable(const std::string& path) { return _waccess(Wide(path).c_str(), 4) == 0; }

bool OsIsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(Wide(path), error);
}

std::FILE* OsOpenFile(const std::string& path, const char* mode) {
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  if (wide_mode.find(L'b') == std::wstring::npos) wide_mode += L'b';
  return _wfopen(Wide(path).c_str(), wide_mode.c_str());
}

bool OsRemoveFile(const std::string& path) { return _wremove(Wide(path).c_str()) == 0; }

bool OsRenameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::FILE* OsOpenRegularFile(const std::string& path, uint64_t& size, std::string& why) {
  struct _stat64 st {};
  if (_wstat64(Wide(path).c_str(), &st) != 0) {
    why = errno == ENOENT ? "file not found" : errno == EACCES ? "permission denied" : std::strerror(errno);
    return nullptr;
  }
  if ((st.st_mode & _S_IFMT) != _S_IFREG) {
    why = (st.st_mode & _S_IFMT) == _S_IFDIR ? "not a regular file (a directory)" : "not a regular file";
    return nullptr;
  }
  std::FILE* f = _wfopen(Wide(path).c_str(), L"rb");
  if (!f) {
    why = errno == EACCES ? "permission denied" : std::strerror(errno);
    return nullptr;
  }
  size = uint64_t(st.st_size);
  return f;
}

bool OsSeek(std::FILE* f, uint64_t position) {
  return position <= uint64_t(INT64_MAX) && _fseeki64(f, int64_t(position), SEEK_SET) == 0;
}

void OsKeepStandardDescriptorsOpen() {
  // After OsStart: a descriptor still without a handle gets the null device.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
    int null_fd = _wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null_fd < 0) continue;
    if (null_fd != fd) {
      _dup2(null_fd, fd);
      _close(null_fd);
    }
  }
}

void* OsLoadedLibrarySymbol(const char* library, const char* symbol) {
  HMODULE module = GetModuleHandleW(Wide(library).c_str());
  return module ? reinterpret_cast<void*>(GetProcAddress(module, symbol)) : nullptr;
}

// A file's volume and index when it exists (links to one file agree), else
// its full path in lower case; "" for a character device such as NUL.
static std::string HandleIdentity(HANDLE h) {
  if (GetFileType(h) == FILE_TYPE_CHAR) return "";
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return "";
  return "file " + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

std::string OsFileIdentity(const std::string& path) {
  std::wstring wide = Wide(path);
  HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    std::string identity = HandleIdentity(h);
    CloseHandle(h);
    return identity;
  }
  std::error_code error;
  std::wstring full = std::filesystem::weakly_canonical(std::filesystem::path(wide), error).wstring();
  if (error) full = wide;
  for (wchar_t& c : full) c = wchar_t(towlower(c));
  return "path " + Utf8(full.c_str());
}

std::string OsStandardOutputIdentity() {
  HANDLE h = HANDLE(_get_osfhandle(1));
  if (h == INVALID_HANDLE_VALUE || !h || GetFileType(h) != FILE_TYPE_DISK) return "";
  return HandleIdentity(h);
}

bool OsSeekable(std::FILE* f) {
  HANDLE h = HANDLE(_get_osfhandle(_fileno(f)));
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
}

std::string OsMakeDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(Wide(path)), error);
  return error ? error.message() : "";
}

// ---- Other programs ---------------------------------------------------------------------

// Where other programs are looked for: beside this one, then PATH; never
// the current directory (the data directory, once the demo runs).
static std::wstring FindProgram(const char* name) {
  std::wstring dirs = Wide(OsProgramDirectory());
  DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n > 0) {
    std::wstring path(n, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
    dirs += L";" + path;
  }
  wchar_t found[MAX_PATH * 4];
  DWORD len = SearchPathW(dirs.c_str(), Wide(name).c_str(), L".exe", DWORD(std::size(found)), found, nullptr);
  return len > 0 && len < std::size(found) ? std::wstring(found, len) : std::wstring();
}

bool OsProgramOnPath(const char* name) { return !FindProgram(name).empty(); }

std::string OsInstallAdvice(const char* program) {
  if (std::strcmp(program, "ffmpeg") == 0)
    return "on Windows: winget install Gyan.FFmpeg, or put ffmpeg.exe from ffmpeg.org beside "
           "morvademo.exe";
  return std::string("put ") + program + ".exe beside morvademo.exe or in a folder on PATH";
}

// One argument as CommandLineToArgvW and the C runtime read it back:
// quoted when it holds a space, a tab or a quote or is empty; a quote
// escaped, and the backslashes before a quote (or the closing one) doubled.
static std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

struct Started {
  int pid;
  HANDLE process;
};
static std::vector<Started> StartedPrograms;

static HANDLE Inheritable(HANDLE h) {
  HANDLE copy = nullptr;
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

int OsSpawn(const std::vector<std::string>& args, std::FILE** to_stdin) {
  if (to_stdin) *to_stdin = nullptr;
  std::wstring program = FindProgram(args[0].c_str());
  if (program.empty()) return -1;
  std::wstring line;
  for (const auto& a : args) line += (line.empty() ? L"" : L" ") + Quoted(Wide(a));

  HANDLE read_end = nullptr, write_end = nullptr;
  if (to_stdin) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // A large pipe lets the child take whole frames without a switch per 64 KB.
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 20)) return -1;
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);  // the child must not hold it
  } else {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    read_end = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
  }
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = read_end;
  start.StartupInfo.hStdOutput = Inheritable(ChildStdout);
  start.StartupInfo.hStdError = Inheritable(ChildStderr);
  // The child inherits these three handles and no other (not the open
  // output files, not the pipe's write end).
  std::vector<HANDLE> inherited;
  for (HANDLE h : {start.StartupInfo.hStdInput, start.StartupInfo.hStdOutput, start.StartupInfo.hStdError})
    if (h) inherited.push_back(h);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  start.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  BOOL ok = InitializeProcThreadAttributeList(start.lpAttributeList, 1, 0, &size) &&
            UpdateProcThreadAttribute(start.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                      inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  PROCESS_INFORMATION process{};
  // With no console to share, the child gets none (no window flashes up).
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (GetConsoleWindow() ? 0 : CREATE_NO_WINDOW);
  ok = ok && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                            &start.StartupInfo, &process);
  if (start.lpAttributeList) DeleteProcThreadAttributeList(start.lpAttributeList);
  for (HANDLE h : inherited) CloseHandle(h);
  if (!ok) {
    if (write_end) CloseHandle(write_end);
    return -1;
  }
  CloseHandle(process.hThread);
  StartedPrograms.push_back({int(process.dwProcessId), process.hProcess});
  if (to_stdin) {
    int fd = _open_osfhandle(intptr_t(write_end), _O_WRONLY | _O_BINARY);
    *to_stdin = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (*to_stdin) setvbuf(*to_stdin, nullptr, _IOFBF, 1 << 20);
  }
  return int(process.dwProcessId);
}

bool OsChildWrite(std::FILE* to_child, const void* data, size_t size) {
  return std::fwrite(data, 1, size, to_child) == size;
}

bool OsChildClose(std::FILE* to_child) { return std::fclose(to_child) == 0; }

int OsWait(int pid, bool (*give_up)()) {
  for (size_t i = 0; i < StartedPrograms.size(); ++i) {
    if (StartedPrograms[i].pid != pid) continue;
    HANDLE process = StartedPrograms[i].process;
    StartedPrograms.erase(StartedPrograms.begin() + long(i));
    while (WaitForSingleObject(process, give_up ? 5 : INFINITE) == WAIT_TIMEOUT) {
      if (give_up()) {
        TerminateProcess(process, 128);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
        return -1;
      }
    }
    DWORD code = 128;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return int(code);
  }
  return 128;
}

// ---- Standard error, interrupts -------------------------------------------------------------

void OsSilenceStandardError() {
  std::fflush(stderr);
  int null_fd = _wopen(L"NUL", _O_WRONLY);
  if (null_fd < 0) return;
  SavedStandardError = _dup(2);
  _dup2(null_fd, 2);
  _close(null_fd);
}

void OsRestoreStandardError() {
  if (SavedStandardError < 0) return;
  std::fflush(stderr);
  _dup2(SavedStandardError, 2);
  _close(SavedStandardError);
  SavedStandardError = -1;
}

static void (*InterruptHandler)(int exit_code) = nullptr;
static std::atomic<int> StopCode{0};

// Runs on a thread of its own. Ctrl+C and Ctrl+Break end the run with 130,
// closing the console, logging off or shutting down with 143; Windows ends
// the process when this returns from the last three, so it waits here (up
// to the five seconds Windows allows) while the run ends in order.
static BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!InterruptHandler) return FALSE;
  bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  int none = 0;
  StopCode.compare_exchange_strong(none, interrupt ? 130 : 143);
  InterruptHandler(interrupt ? 130 : 143);
  if (!interrupt) Sleep(5000);
  return TRUE;
}

void OsCatchInterrupts(void (*handler)(int exit_code)) {
  InterruptHandler = handler;
  SetConsoleCtrlHandler(OnConsoleEvent, handler != nullptr);
}

// No file size limit signal here: a write past a quota simply fails.
void OsFailWritesPastTheSizeLimit() {}

const char* OsInterruptName(int exit_code) {
  return exit_code == 130 ? "Ctrl+C" : exit_code == 143 ? "the console closing" : "an interrupt";
}

// ---- The environment, a restart ---------------------------------------------------------------

std::string OsTakeEnvironment(const char* name) {
  std::wstring wide_name = Wide(name);
  const wchar_t* value = _wgetenv(wide_name.c_str());
  std::string kept = value ? Utf8(value) : "";
  _wputenv_s(wide_name.c_str(), L"");  // an empty value removes it
  return kept;
}

void OsSetEnvironment(const char* name, const std::string& value) {
  _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
}

// Windows cannot replace a running program: the program starts itself
// afresh on the same console and standard handles, waits for it, and ends
// with its exit code.
void OsRestartProgram(const std::vector<std::string>& args, const std::string& dir) {
  std::wstring exe(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
  if (n == 0 || n >= exe.size()) {
    errno = ENOENT;
    return;
  }
  exe.resize(n);
  std::wstring line = Quoted(exe);
  for (const auto& a : args) line += L" " + Quoted(Wide(a));
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = Inheritable(GetStdHandle(STD_INPUT_HANDLE));
  start.hStdOutput = Inheritable(ChildStdout);
  start.hStdError = Inheritable(ChildStderr);
  PROCESS_INFORMATION process{};
  std::fflush(stdout);
  std::fflush(stderr);
  BOOL ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           Wide(dir).c_str(), &start, &process);
  for (HANDLE h : {start.hStdInput, start.hStdOutput, start.hStdError})
    if (h) CloseHandle(h);
  if (!ok) {
    errno = ENOEXEC;
    return;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  std::exit(int(code));
}

// ---- Outputs, a stop asked for ------------------------------------------------------------

int OsStopRequested() { return StopCode.load(); }

std::string OsStandardErrorIdentity() {
  HANDLE h = HANDLE(_get_osfhandle(2));
  if (h == INVALID_HANDLE_VALUE || !h || GetFileType(h) != FILE_TYPE_DISK) return "";
  return HandleIdentity(h);
}

// A device (NUL, CON) or a pipe is written straight; a file is made anew
// beside its name with _O_EXCL, so no file of anyone else's is touched.
std::FILE* OsOpenOutput(const std::string& path, std::string& temporary, std::string& final_path) {
  temporary.clear();
  final_path = path;
  std::wstring wide = Wide(path);
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool exists = h != INVALID_HANDLE_VALUE;
  DWORD type = exists ? GetFileType(h) : FILE_TYPE_UNKNOWN;
  if (exists) CloseHandle(h);
  if (exists && OsIsDirectory(path)) {
    errno = EISDIR;
    return nullptr;
  }
  if (exists && type != FILE_TYPE_DISK) return _wfopen(wide.c_str(), L"wb");
  if (exists && _waccess(wide.c_str(), 2) != 0) return nullptr;  // read-only: stays as it is
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string name = path + ".part";
    if (attempt > 0) name = path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt) + ".part";
    int fd = _wopen(Wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return nullptr;
    std::FILE* f = _wfdopen(fd, L"wb");
    if (!f) {
      _close(fd);
      _wremove(Wide(name).c_str());
      return nullptr;
    }
    temporary = name;
    return f;
  }
  errno = EEXIST;
  return nullptr;
}
