#include "tools/quendel_dos/quendel_dos.h"

#include <cstdio>

#include "bridge/bridge_loop.h"
#include "bridge/device_code.h"
#include "bridge/device_side.h"
#include "bridge/telegram_log.h"
#include "comm/kthread.h"
#include "platform/stop_signal.h"

namespace {

constexpr std::int32_t simulation_port_number = 1;
constexpr std::int32_t simulation_timeout_ms = 500;

}  // namespace

void print_banner() {
  std::printf("quendel (simulation only)\n");
  std::printf("ComfortSoft bridge answering from the scan table; Ctrl+C stops it\n");
  std::printf("\n");
}

void print_usage() {
  std::printf(
      "usage:\n\n  quendel_dos <serial port to ComfortSoft> [ <scan_data table> ]\n\n"
      "  quendel_dos COM4 \"..\\scan_data.inc\"\n\n");
}

int run_quendel_dos(const DosCommandLine& line) {
  // This program carries the threads' trace lines; it starts no thread, so none shows.
  set_thread_trace(true);
  print_banner();
  if (!line.usable) {
    print_usage();
    return dos_exit_usage;
  }
  if (!line.scan_file.empty() && !load_scan_table_verbose(line.scan_file.c_str())) {
    return dos_exit_no_scan_table;
  }
  if (device_side != dsNullModem && !set_kennwort("")) return dos_exit_no_kennwort;

  create_comfortsoft_port();
  open_device_side(dsSimulation, simulation_port_number, simulation_timeout_ms, "", false);
  cs_port->SetDeviceName(line.port.c_str());
  if (!open_cs_port(0)) {
    std::printf("not started\n");
    return dos_exit_port_not_opened;
  }
  std::printf("\n");
  install_stop_signals();
  // The console bridge's filters, fixed for the whole run.
  FilterFlags filters;
  Execute(filters);
  // Without a stop, the loop ended because the port is no longer open: the device went away.
  return stop_signal_received() ? dos_exit_stopped : dos_exit_port_not_opened;
}
