// The page's program entry, above every layer as src/main.cpp is. The page
// turns its address's parameters into the host's options (?seed=7&scenes=
// torus becomes --seed 7 --scenes torus) and names the data directory (the
// files that come with the page, or the ones a user picked); main() chooses
// the browser's live or virtual host once and runs the demo.
#include <cerrno>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/web/web.h"

int main(int argc, char** argv) {
  int rc = ParseHostOptions(argc, argv);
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
