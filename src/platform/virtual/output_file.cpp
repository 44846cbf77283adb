// An output written beside its final name and renamed when whole.
#include "platform/virtual/output_file.h"

#include <cerrno>

#include "platform/os.h"

bool OutputFile::open(const std::string& path) {
  discard();
  file_ = OsOpenOutput(path, temporary_, final_);
  written_ = true;
  return file_ != nullptr;
}

bool OutputFile::close() {
  // Already closed: the stored result is given again, so finish() can follow an earlier close().
  if (!file_) return written_;
  bool ok = std::ferror(file_) == 0;
  // fclose stands left of && so the stream is closed even after a write error.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  written_ = ok;
  return ok;
}

bool OutputFile::commit() {
  if (file_ && !close()) return false;
  if (temporary_.empty()) return true;  // a stream: nothing to name
  bool ok = written_ && OsRenameFile(temporary_, final_);
  // A failed rename keeps the name, so discard() can still remove the file.
  if (ok) temporary_.clear();
  return ok;
}

void OutputFile::discard() {
  if (file_) close();
  if (!temporary_.empty()) {
    // The removal may change errno, which finish()'s caller reads for the failure's reason.
    int saved = errno;
    OsRemoveFile(temporary_);
    errno = saved;
  }
  temporary_.clear();
}

bool OutputFile::finish() {
  bool ok = close() && commit();
  if (!ok) discard();
  return ok;
}
