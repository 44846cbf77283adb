// The program as a desktop user meets it: where F12's screenshots go (the
// rule in-process, then in a window under Xvfb with a home of the test's
// own), the window's icon, and the process's name after the back key's
// restart (tests/live_desktop.sh).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "demo_run.h"
#include "platform/live/live_private.h"
#include "platform/options.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

// A directory this process cannot make files in: one of its own with no
// write permission, or, for root, whom permissions do not stop, a kernel
// folder that is read-only to everyone. Empty when there is none.
fs::path UnwritableDirectory(const fs::path& scratch) {
  if (::geteuid() != 0) {
    fs::path dir = scratch / "read-only";
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0555);
    return dir;
  }
  return ::access("/proc/sys", W_OK) != 0 ? fs::path("/proc/sys") : fs::path();
}

// An environment variable set for one test and given back after it.
struct EnvironmentSetting {
  std::string name;
  std::optional<std::string> before;
  EnvironmentSetting(const std::string& variable, const std::optional<std::string>& value) : name(variable) {
    if (const char* was = std::getenv(name.c_str())) before = was;
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  ~EnvironmentSetting() {
    if (before) ::setenv(name.c_str(), before->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

}  // namespace

TEST(ScreenshotPlace, TheStartFolderOnlyWhenItIsAFolderOfTheUsersWork) {
  ScratchDir dir("shot-place");
  const fs::path home = dir.path / "home", work = dir.path / "work";
  fs::create_directories(home / ".config");
  fs::create_directories(work);
  fs::path unwritable = UnwritableDirectory(dir.path);
  struct Case {
    std::string start;
    std::string user_dirs;  // the Pictures line of user-dirs.dirs, "" for none
    fs::path want;
  } cases[] = {
      {work.string(), "", work},
      {(work / ".").string(), "", work / "."},
      {home.string(), "", home / "Pictures" / "morvademo"},
      {home.string() + "/", "", home / "Pictures" / "morvademo"},
      {"/", "", home / "Pictures" / "morvademo"},
      {unwritable.string(), "", home / "Pictures" / "morvademo"},
      {home.string(), "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home / "Bilder" / "morvademo"},
      {home.string(), "XDG_PICTURES_DIR=\"" + (dir.path / "elsewhere").string() + "\"",
       dir.path / "elsewhere" / "morvademo"},
      // A form xdg-user-dirs never writes is passed over.
      {home.string(), "XDG_PICTURES_DIR=\"~/Kuvat\"", home / "Pictures" / "morvademo"},
  };
  EnvironmentSetting set_home("HOME", home.string()), no_config("XDG_CONFIG_HOME", std::nullopt);
  const std::string kept_start = Options.start_dir;
  for (const Case& c : cases) {
    if (c.start.empty()) continue;  // no unwritable folder here
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                       << c.user_dirs << "\n";
    Options.start_dir = c.start;
    std::string why;
    EXPECT_EQ(live::ScreenshotDirectory(why), c.want.string()) << c.start << " " << c.user_dirs << ": " << why;
    if (c.want != work && c.want != work / ".") {
      EXPECT_TRUE(fs::is_directory(c.want)) << c.want;
    }
  }
  // With no home known, from the home-like "/": no place, and why.
  EnvironmentSetting no_home("HOME", std::nullopt);
  Options.start_dir = "/";
  std::string why;
  EXPECT_EQ(live::ScreenshotDirectory(why), "");
  EXPECT_NE(why.find("HOME"), std::string::npos) << why;
  Options.start_dir = kept_start;
  if (!unwritable.empty() && ::geteuid() != 0) ::chmod(unwritable.c_str(), 0755);
}

// Started in a folder it cannot write to, with a home of the test's own:
// the window has the program's icon, F12 lands in ~/Pictures/morvademo and
// the title says so, and the back key's restart keeps the process's name.
TEST(DesktopWindow, IconScreenshotPlaceAndTheNameAfterARestart) {
  if (std::system("{ command -v xvfb-run && command -v xdotool && command -v xprop; } >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs xvfb-run, xdotool and xprop";
  ScratchDir dir("desktop");
  fs::path start = UnwritableDirectory(dir.path);
  if (start.empty()) GTEST_SKIP() << "no folder here that this user cannot write to";
  const fs::path home = dir.path / "home";
  fs::create_directories(home);
  std::string cmd = "HOME='" + home.string() + "' XDG_CONFIG_HOME= SDL_AUDIODRIVER=dummy " +
                    LiveLeakOptions(dir.path) + " timeout -k 5 240 " + XvfbRun() + " '" + DEMO_SOURCE_DIR +
                    "/tests/live_desktop.sh' '" + DEMO_BINARY + "' '" + DEMO_DATA_DIR + "' '" +
                    dir.path.string() + "' '" + start.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_FALSE(fs::exists(dir.path / "errors")) << ReadFile(dir.path / "errors") << ReadFile(dir.path / "stderr");

  EXPECT_NE(ReadFile(dir.path / "icon").find("Icon (64 x 64)"), std::string::npos) << ReadFile(dir.path / "icon");
  const fs::path shots = home / "Pictures" / "morvademo";
  EXPECT_TRUE(fs::exists(shots / "shot-0001.png"));
  EXPECT_TRUE(fs::exists(shots / "shot-0001-4x3.png"));
  EXPECT_NE(ReadFile(dir.path / "title-shot").find("screenshot in " + shots.string()), std::string::npos)
      << ReadFile(dir.path / "title-shot");
  for (const char* name : {"name-before", "name-after", "name-faked"})
    EXPECT_EQ(ReadFile(dir.path / name), "morvademo\n") << name;
}
