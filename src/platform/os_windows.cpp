// The operating system calls of os.h on Windows: the console, the standard
// streams and the console's events. Paths and texts are UTF-8 everywhere
// else in the program; the Windows files (os_windows*.cpp, split by job:
// this one, files and paths, other programs, the user's folders) turn them
// into the UTF-16 of the wide Windows calls, and back.
//
// The program is a window program (no console of its own, so a double-click
// opens none). Started from a console, through morvademo.com or directly,
// it attaches to that console and writes its text there as UTF-16, the only
// form every console shows correctly; redirected output stays UTF-8 bytes.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <thread>

#include "platform/os.h"
#include "platform/os_windows_private.h"

// ---- Text -----------------------------------------------------------------------------

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const wchar_t* wide, int length) {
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
HANDLE ChildStdout = nullptr;  // what a started program's output goes to
HANDLE ChildStderr = nullptr;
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

int OsStopRequested() { return StopCode.load(); }

void OsCatchInterrupts(void (*handler)(int exit_code)) {
  InterruptHandler = handler;
  SetConsoleCtrlHandler(OnConsoleEvent, handler != nullptr);
}

// No file size limit signal here: a write past a quota simply fails.
void OsFailWritesPastTheSizeLimit() {}

const char* OsInterruptName(int exit_code) {
  return exit_code == 130 ? "Ctrl+C" : exit_code == 143 ? "the console closing" : "an interrupt";
}
