// The music of a virtual run in a page that no one hears, mixed on a worker
// of its own: the page has one thread, and the run needs only each slice's
// order, pattern and row, which the worker (page/morvademo-mixer.js) works
// out ahead from the module's start with the kit's own procedures and sends
// back in batches. Each retrace step takes the next slice's rows; when the
// worker is on its way but not there yet, the run sleeps until its batch
// comes. Until its first batch (the worker starting), and for good once it
// failed or was never started, the kit mixes the slices itself, catching up
// first, so the rows are the same either way.
#include <emscripten.h>

#include "platform/pc.h"
#include "platform/web/web_private.h"

// 1: the module handed to a worker; 0: no worker here (the page has none).
EM_JS(int, web_mixer_start, (const uint8_t* module, size_t bytes, int rate_hz), {
  return Module.mixer && Module.mixer.start(HEAPU8.slice(module, module + bytes), rate_hz) ? 1 : 0;
});
// 1: the rows of `slice` written to `rows`; 0: on their way; -1: none to
// come yet or any more (mix it here).
EM_JS(int, web_mixer_rows, (double slice, uint16_t* rows), { return Module.mixer.rows(slice, HEAPU16, rows >> 1); });
// Sleeps until the worker's next batch comes, or it fails (the mixer gives
// up on a worker silent for long).
EM_JS(void, web_mixer_wait, (), {
  Asyncify.handleSleep((wakeUp) => {
    runtimeKeepalivePush();
    Module.mixer.whenRows(() => Module.web.whenShown(() => {
      runtimeKeepalivePop();
      callUserCallback(wakeUp);
    }));
  });
});
EM_JS(void, web_mixer_stop, (), { Module.mixer.stop(); });
EM_JS(int, web_mixer_starting, (), { return Module.mixer && Module.mixer.starting() ? 1 : 0; });

namespace webhost {
namespace {

// The module goes to the worker when the page next has its turn (a message
// leaves at the end of the page's task), so the run lets it in at once: the
// worker then loads the module beside the kit's own load.
bool MixerStart(const uint8_t* module, size_t bytes, int rate_hz) {
  if (web_mixer_start(module, bytes, rate_hz) != 1) return false;
  YieldToPage();
  return true;
}

bool MixerRows(int64_t slice, uint16_t rows[3]) {
  int got = web_mixer_rows(double(slice), rows);
  while (got == 0) {
    web_mixer_wait();
    got = web_mixer_rows(double(slice), rows);
  }
  return got == 1;
}

void MixerStop() { web_mixer_stop(); }

const RowsElsewhere kMixer = {MixerStart, MixerRows, MixerStop};

}  // namespace

void MixRowsOnWorker() { AudioRowsFrom(&kMixer); }

bool MixerStarting() { return web_mixer_starting() == 1; }

}  // namespace webhost
