/*
 * Drops a final "binary_protocol" from the count, then takes argv[1] as host only if exactly one
 * argument is left.
 */
#include "tools/busquery/busquery_options.h"

#include <cstring>

BusqueryOptions read_busquery_arguments(int argc, const char* const* argv) {
  int count = argc - 1;
  if (count > 0 && std::strcmp(argv[count], "binary_protocol") == 0) --count;
  BusqueryOptions options;
  options.show_usage = count != 1;
  options.host = count == 1 ? argv[1] : local_host_name;
  return options;
}
