/*
 * Runs the dialogue on standard input and returns its result, or 1 when output was lost. The loss
 * is checked after the dialogue, so that it covers the answers printed there.
 */
#include <cstdio>
#include <cstring>

#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "tools/busquery/busquery.h"
#include "tools/busquery/busquery_options.h"

int main(int argc, char** argv) {
  take_standard_output(WhenConsoleHeld::wait_for_reader);
  const BusqueryOptions options = read_busquery_arguments(argc, argv);
  install_stop_signals(true);
  const int result = run_busquery(options, stdin);
  // The answers had nowhere to go.
  if (const int lost = standard_output_lost()) {
    std::fprintf(stderr, "busquery: standard output: %s\n", std::strerror(lost));
    return 1;
  }
  return result;
}
