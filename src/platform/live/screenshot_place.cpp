// Where F12's screenshots go, and the window title's word on it. A program
// started from a terminal in a folder of the user's work puts them there; one
// started from a menu (in the home folder), from "/" or from a folder it
// cannot write to puts them in the user's Pictures folder, in a folder of
// its own, where a person looks for pictures.
#include <chrono>
#include <string>

#include "platform/live/live_private.h"
#include "platform/options.h"
#include "platform/os.h"

namespace live {

namespace {

constexpr auto kNoticeShown = std::chrono::seconds(3);

std::string NoticeText;
Clock::time_point NoticeUntil;

bool SameDirectory(const std::string& a, const std::string& b) {
  std::string ia = OsFileIdentity(a);
  return !ia.empty() && ia == OsFileIdentity(b);
}

}  // namespace

std::string ScreenshotDirectory(std::string& why) {
  const std::string& start = Options.start_dir;
  std::string home = OsHomeDirectory();
  // "." stands for a start directory that could not be named: by now the
  // current directory is the data directory, which is no place for them.
  bool named = !start.empty() && start != ".";
  bool is_home = !home.empty() && SameDirectory(start, home);
  if (named && OsDirectoryWritable(start) && !OsIsFileSystemRoot(start) && !is_home) return start;
  std::string pictures = OsPicturesDirectory();
  if (pictures.empty()) {
    why = "no home folder is known (HOME is unset)";
    return "";
  }
  std::string dir = OsJoinPath(pictures, kProgramName);
  std::string failed = OsMakeDirectories(dir);
  if (!failed.empty()) {
    why = "cannot make " + dir + ": " + failed;
    return "";
  }
  return dir;
}

void NoteScreenshot(const std::string& text) {
  NoticeText = text;
  NoticeUntil = Clock::now() + kNoticeShown;
  UpdateTitle();
}

std::string ScreenshotNotice() {
  if (NoticeText.empty() || Clock::now() >= NoticeUntil) return "";
  return " \u2014 " + NoticeText;
}

}  // namespace live
