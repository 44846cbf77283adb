// The operating system calls of os.h on Windows: time, paths, files and
// directories, as the wide Windows calls and the C library's wide forms
// name them.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/os.h"
#include "platform/os_windows_private.h"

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

// Asked by making a file there that is gone when closed: the folder's
// rights say more than its read-only mark, which Windows keeps for
// folders' own purposes.
bool OsDirectoryWritable(const std::string& path) {
  if (!OsIsDirectory(path)) return false;
  std::wstring probe = Wide(OsJoinPath(path, "morvademo-" + std::to_string(GetCurrentProcessId()) + ".probe"));
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool OsIsFileSystemRoot(const std::string& path) {
  std::wstring full = Wide(OsAbsolutePath(path));
  wchar_t volume[MAX_PATH * 4];
  if (!GetVolumePathNameW(full.c_str(), volume, DWORD(std::size(volume)))) return false;
  while (full.size() > 1 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  std::wstring root = volume;
  while (root.size() > 1 && root.back() == L'\\') root.pop_back();
  return _wcsicmp(full.c_str(), root.c_str()) == 0;
}

// The last part of the path up to its first dot, spaces at its end
// dropped, against the names Windows keeps for devices in every folder.
bool OsNamesReservedDevice(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  std::wstring name = Wide(path.substr(cut == std::string::npos ? 0 : cut + 1));
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') name.pop_back();
  for (wchar_t& c : name) c = wchar_t(towupper(c));
  if (name == L"AUX" || name == L"PRN" || name == L"CONIN$" || name == L"CONOUT$") return true;
  if (name.size() != 4 || (name.compare(0, 3, L"COM") != 0 && name.compare(0, 3, L"LPT") != 0)) return false;
  wchar_t digit = name[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

// ---- Outputs ----------------------------------------------------------------------------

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
    // A folder that takes no new file, holding a file the user may write:
    // that file is written in place, as the only way to write it.
    if (fd < 0 && exists && errno == EACCES) return _wfopen(wide.c_str(), L"wb");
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
