// The time of day as DOS reports it: hundredths of a second since midnight.
// With --seed N it reads N, so the generator starts from N on every host.
#include <chrono>
#include <ctime>

#include "platform/machine.h"
#include "platform/pc.h"

uint32_t TimeOfDayHundredths() {
  if (Options.seed_given) return Options.seed;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return uint32_t((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100 + ms / 10);
}
