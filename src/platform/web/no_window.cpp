// The node build has no window: only the virtual clock runs there (the page
// has its own live host, chosen by its own entry).
#include <cstdlib>

#include "platform/host.h"
#include "platform/pc.h"

const Host* LiveHost() {
  HostErrorLine("no window in this build; use the virtual clock (--frame-log, --wav or "
                "--png-frames), or the page for a live run");
  std::exit(69);
}
