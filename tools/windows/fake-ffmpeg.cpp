// A stand-in for ffmpeg.exe in the Wine checks of the video export: it
// reads its standard input to the end, appends one line to calls.txt beside
// itself (the bytes it read, then each argument as it arrived, tab-separated,
// in UTF-8) and writes a small file named by its last argument.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

static std::string Utf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(size_t(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  return text;
}

int main() {
  unsigned long long bytes = 0;
  char buffer[65536];
  DWORD got = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes += got;

  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string line = std::to_string(bytes);
  for (int i = 1; i < count; ++i) line += "\t" + Utf8(args[i]);

  wchar_t log[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, log, MAX_PATH);
  while (n > 0 && log[n - 1] != L'\\') --n;
  wcscpy(log + n, L"calls.txt");
  // The picture's and the sound's ffmpeg end at about the same moment: the
  // line goes in one write to a file opened for appending only, which the
  // system puts at its end as one piece (the C library's "a" mode seeks to
  // the end and then writes, and two calls could land on the same place).
  line += "\n";
  HANDLE calls = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (calls != INVALID_HANDLE_VALUE) {
    DWORD wrote = 0;
    WriteFile(calls, line.data(), DWORD(line.size()), &wrote, nullptr);
    CloseHandle(calls);
  }
  if (count > 1) {
    if (std::FILE* f = _wfopen(args[count - 1], L"wb")) {
      std::fputs("fake video\n", f);
      std::fclose(f);
    }
  }
  return 0;
}
