// morvademo.com: the console form of the Windows program. Typing
// "morvademo" in a console finds this before morvademo.exe; it runs
// morvademo.exe (a window program, so a double-click opens no console) on
// this console, with the same arguments and standard handles, waits for it
// and exits with its exit code.
#include <windows.h>

#include <string>

// The command line after the program's own name, as CommandLineToArgvW
// reads the name: up to the closing quote if it starts with one, else up
// to the first space or tab.
static const wchar_t* ArgumentsOf(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  return line;
}

// Ctrl+C and Ctrl+Break reach the program too: it ends in order and the
// launcher passes on its code.
static BOOL WINAPI KeepRunning(DWORD) { return TRUE; }

static HANDLE Inheritable(DWORD which) {
  HANDLE h = GetStdHandle(which), copy = nullptr;
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return h;
  return copy;
}

int main() {
  std::wstring exe(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
  if (n == 0 || n >= exe.size()) return 70;
  exe.resize(n);
  size_t dot = exe.rfind(L'.');
  exe = exe.substr(0, dot) + L".exe";

  std::wstring line = L"\"" + exe + L"\"" + ArgumentsOf(GetCommandLineW());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = Inheritable(STD_INPUT_HANDLE);
  start.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
  start.hStdError = Inheritable(STD_ERROR_HANDLE);
  SetConsoleCtrlHandler(KeepRunning, TRUE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process)) {
    const char text[] = "morvademo: morvademo.exe could not be started; it belongs next to morvademo.com\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, sizeof text - 1, &written, nullptr);
    return 70;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 70;
  GetExitCodeProcess(process.hProcess, &code);
  return int(code);
}
