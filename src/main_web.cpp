// The page's program entry, above every layer as src/main.cpp is. The page
// turns its address's parameters into the host's options (?seed=7&scenes=
// torus becomes --seed=7 --scenes=torus) and names the data directory (the
// files that come with the page, or the ones a user picked); main() leaves
// out the parameters that are none of the program's options (a shared
// link's utm_source, fbclid, ...) with one line on the console, chooses the
// browser's live or virtual host once and runs the demo.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/web/web.h"

namespace {

// The arguments that name one of the program's options; the others are
// named in one line on standard output (the page's console).
std::vector<char*> KnownOptions(int argc, char** argv) {
  std::vector<char*> kept{argv[0]};
  std::string ignored;
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view flag = arg.substr(0, arg.find('='));
    if (!flag.starts_with("--") || HostOptionListed(flag)) {
      kept.push_back(argv[i]);
    } else {
      ignored += ignored.empty() ? "" : ", ";
      ignored += flag.substr(2);
      ++count;
    }
  }
  if (count > 0)
    std::printf("%s: ignored the address's %s %s: %s not the program's options\n", kProgramName,
                count == 1 ? "parameter" : "parameters", ignored.c_str(), count == 1 ? "it is" : "they are");
  kept.push_back(nullptr);
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> known = KnownOptions(argc, argv);
  int rc = ParseHostOptions(int(known.size()) - 1, known.data());
  if (rc >= 0) return rc;
  // F12's screenshots are written here (made by the page) before the page
  // hands them over.
  Options.start_dir = "/shots";
  std::string data = Options.data_dir.empty() ? std::string(DEMO_DATA_DIR) : Options.data_dir;
  if (!OsChangeDirectory(data)) {
    HostErrorLine("cannot use the data directory %s: %s", data.c_str(), std::strerror(errno));
    return 66;
  }
  if (Options.virtual_clock()) {
    ActiveHost = WebVirtualHost();
    if (int failed = VirtualHostOpen()) return failed;
  } else {
    ActiveHost = WebHost();
  }
  Halt(DemoMain());
}
