// What the Windows OS files share (os_windows*.cpp): UTF-8 to the UTF-16 of
// the wide Windows calls and back, and the standard handles a started
// program gets. Private to those files; no Windows header here.
#pragma once

#include <string>

// UTF-8 as UTF-16, and back (`length` in UTF-16 units, -1 up to the end).
std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide, int length = -1);

// The handles (HANDLE) a started program's standard output and error go
// to: the console the program found at start, or what its own were. Set
// by OsStart (os_windows.cpp); read by OsSpawn and OsRestartProgram.
extern void* ChildStdout;
extern void* ChildStderr;
