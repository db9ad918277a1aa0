#pragma once

#include <string>

// The command line of busquery: the CAN server's address and an optional last word
// "binary_protocol", which is accepted and changes nothing.
struct BusqueryOptions {
  std::string host;
  // The argument count was wrong: the usage text is shown and the local machine is used.
  bool show_usage = false;
};

// The host name used when no address is given.
inline constexpr char local_host_name[] = "localhost";

BusqueryOptions read_busquery_arguments(int argc, const char* const* argv);
