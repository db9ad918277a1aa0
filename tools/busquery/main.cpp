#include <cstdio>

#include "tools/busquery/busquery.h"
#include "tools/busquery/busquery_options.h"
#include "tools/busquery/one_shot_stop.h"

int main(int argc, char** argv) {
  const BusqueryOptions options = read_busquery_arguments(argc, argv);
  install_one_shot_stop_signals();
  return run_busquery(options, stdin);
}
