// The operating system calls of os.h on Windows: the user's own folders,
// as the shell knows them (a Pictures folder moved to another drive or
// into OneDrive is found where it is).
#include <windows.h>
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform/os.h"
#include "platform/os_windows_private.h"

static std::string KnownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  std::string found;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) found = Utf8(path);
  CoTaskMemFree(path);
  return found;
}

std::string OsHomeDirectory() { return KnownFolder(FOLDERID_Profile); }

std::string OsPicturesDirectory() { return KnownFolder(FOLDERID_Pictures); }
