// What the wasm builds have instead of the window and of child processes.
// Linked into the page and into the node build.
#include <spawn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/host.h"

// The SDL window is not built for wasm: under node only the virtual clock
// runs (the page has its own live host, chosen by its own entry).
const Host* LiveHost() {
  std::fprintf(stderr,
               "morvademo: no window in this build; use the virtual clock (--frame-log, --wav or "
               "--png-frames), or the page for a live run\n");
  std::exit(69);
}

// No processes in wasm: the video export's encoder cannot be started, and
// --render ends with its usual message and code.
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOSYS;
}
