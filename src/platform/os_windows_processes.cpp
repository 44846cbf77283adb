// The operating system calls of os.h on Windows: other programs (the video
// export's ffmpeg), the environment, the back key's restart, and the
// libraries the process has loaded.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/os.h"
#include "platform/os_windows_private.h"

void* OsLoadedLibrarySymbol(const char* library, const char* symbol) {
  HMODULE module = GetModuleHandleW(Wide(library).c_str());
  return module ? reinterpret_cast<void*>(GetProcAddress(module, symbol)) : nullptr;
}

// A file's volume and index when it exists (links to one file agree), else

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

// ---- The environment, a restart ---------------------------------------------------------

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
