/* The floor of a headless run: the module mixed through libopenmpt as the
 * program mixes it (44100 Hz stereo, dither 0, 630-frame slices, order,
 * pattern and row read after each slice) and the samples written as the
 * program's WAV is. Nothing else: what the music alone costs.
 *   mix_floor MODULE SLICES OUT.wav [--quick-load]
 * --quick-load loads as the program does since it skips the whole-song
 * simulation at load (load.skip_subsongs_init). bench/floor-ratio.sh runs
 * it beside the program. */
#include <libopenmpt/libopenmpt.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void put_le(FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) fputc((int)((v >> (8 * i)) & 0xFF), f);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: mix_floor MODULE SLICES OUT.wav [--quick-load]\n");
    return 64;
  }
  long slices = strtol(argv[2], NULL, 10);
  int quick = argc > 4 && strcmp(argv[4], "--quick-load") == 0;
  FILE* in = fopen(argv[1], "rb");
  if (!in) return perror(argv[1]), 66;
  fseek(in, 0, SEEK_END);
  long size = ftell(in);
  fseek(in, 0, SEEK_SET);
  char* bytes = malloc((size_t)size);
  if (!bytes || fread(bytes, 1, (size_t)size, in) != (size_t)size) return perror(argv[1]), 66;
  fclose(in);
  openmpt_module_initial_ctl ctls[] = {{"load.skip_subsongs_init", "1"}, {NULL, NULL}};
  openmpt_module* mod = openmpt_module_create_from_memory2(bytes, (size_t)size, openmpt_log_func_silent, NULL, NULL,
                                                           NULL, NULL, NULL, quick ? ctls : NULL);
  if (!mod) return fprintf(stderr, "%s: not a module\n", argv[1]), 65;
  free(bytes);
  openmpt_module_set_repeat_count(mod, -1);
  openmpt_module_ctl_set_integer(mod, "dither", 0);
  FILE* out = fopen(argv[3], "wb");
  if (!out) return perror(argv[3]), 73;
  uint32_t data = (uint32_t)slices * 630 * 4;
  fwrite("RIFF", 1, 4, out), put_le(out, 36 + data, 4), fwrite("WAVEfmt ", 1, 8, out);
  put_le(out, 16, 4), put_le(out, 1, 2), put_le(out, 2, 2), put_le(out, 44100, 4);
  put_le(out, 44100 * 4, 4), put_le(out, 4, 2), put_le(out, 16, 2), fwrite("data", 1, 4, out), put_le(out, data, 4);
  int16_t slice[630 * 2];
  long rows = 0;
  for (long i = 0; i < slices; ++i) {
    size_t got = openmpt_module_read_interleaved_stereo(mod, 44100, 630, slice);
    memset(slice + got * 2, 0, (630 - got) * 4);
    rows += openmpt_module_get_current_order(mod) + openmpt_module_get_current_pattern(mod) +
            openmpt_module_get_current_row(mod);
    fwrite(slice, 4, 630, out);
  }
  openmpt_module_destroy(mod);
  if (fclose(out) != 0) return perror(argv[3]), 74;
  return rows < 0;
}
