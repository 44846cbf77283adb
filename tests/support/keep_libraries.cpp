// Preloaded into a windowed run under the address sanitizer: libraries are
// never unloaded, so that what the graphics driver (Mesa, loaded by SDL for
// the GL window) keeps to the end is reported with its library's name, and
// the leak checker's suppressions can name it. Our own code is still
// checked. Built without the sanitizer, so that it needs nothing loaded
// before it.
extern "C" int dlclose(void* handle) {
  (void)handle;
  return 0;
}
