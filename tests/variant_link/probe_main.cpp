// Calls the probe of each variant it is built to take in (PROBE_CONSOLE, PROBE_WINDOW); it
// includes nothing of either variant itself.
#if PROBE_CONSOLE
namespace console_variant {
int probe_classify();
}
#endif
#if PROBE_WINDOW
namespace window_variant {
int probe_classify();
}
#endif

int main() {
  int kinds = 0;
#if PROBE_CONSOLE
  kinds += console_variant::probe_classify();
#endif
#if PROBE_WINDOW
  kinds += window_variant::probe_classify();
#endif
  return kinds == 0 ? 1 : 0;
}
