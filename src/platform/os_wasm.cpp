// What wasm lacks of the OS calls in os_posix.cpp, which the wasm builds
// otherwise share: there are no processes, so OsSpawn cannot start the
// video export's encoder and --render ends with its usual message and code.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOSYS;
}
