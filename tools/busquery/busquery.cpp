#include "tools/busquery/busquery.h"

#include "comm/ktcp_client.h"
#include "platform/stop_signal.h"
#include "tools/busquery/typed_line.h"

namespace {

// In blocking mode the socket layer decides how long these calls wait; the time-outs are
// passed on but have no effect.
constexpr int connect_timeout_ms = 2000;
constexpr int send_timeout_ms = 100;

// 0x94 is o with diaeresis in code page 437; the backspace takes back the blank before it.
void print_banner() {
  std::printf("Elster-Kromschr\x94 \bder TCP/IP client\n");
  std::printf("sends each typed line to the CAN server and prints its answer\n");
  std::printf("\n");
}

void print_usage() {
  std::printf("usage:\n  busquery <ip address host> [ \"binary_protocol\" ]\n\n");
}

// True once a typed byte can be read without blocking, false when a stop came first: a stop
// just before a blocking read would leave that read waiting for ever.
bool typed_byte_or_stop(WaitClock& clock, std::FILE* input) {
  const int typed = fileno(input);
  if (typed >= 0) clock.Wait({&typed, 1}, {}, -1);
  return !stop_signal_received();
}

TypedRead prompt_and_read(WaitClock& clock, std::FILE* input, char* line) {
  std::printf(">> ");
  std::fflush(stdout);
  return read_typed_line(input, line,
                         [&clock](std::FILE* typed) { return typed_byte_or_stop(clock, typed); });
}

// One connection for one line: the line out, the answer line back and printed.
void exchange_line(KTcpCanClient& client, char* line) {
  if (!client.Connect(connect_timeout_ms)) {
    std::printf("not connected\n");
    return;
  }
  std::printf("connected\n");
  if (client.SendLine(line, send_timeout_ms) && client.ReceiveLine(line)) {
    std::printf("%s", line);
  }
  client.Disconnect();
}

}  // namespace

int run_busquery(const BusqueryOptions& options, std::FILE* input, WaitClock& clock) {
  KTcpCanClient client;
  print_banner();
  client.SetPort(can_server_port);
  client.SetHost(options.host.c_str());
  client.SetNonBlocking(0);
  // A stop ends a wait on a server that does not answer: the exchange is abandoned.
  socket_set_blocking_cancel(stop_signal_received);
  if (options.show_usage) print_usage();
  std::printf("used IP address %s\n\n", client.Host);

  // Unbuffered, so that a byte the wait saw is the next one read.
  std::setvbuf(input, nullptr, _IONBF, 0);
  char line[typed_line_buffer_size];
  while (!stop_signal_received()) {
    const TypedRead read = prompt_and_read(clock, input, line);
    if (read == TypedRead::end) break;
    if (read == TypedRead::holds_nul) {
      std::printf("line with a NUL byte not sent\n");
      continue;
    }
    if (read == TypedRead::cut) std::printf("line cut to %zu characters\n", typed_line_max);
    if (!prepare_typed_line(line)) break;
    exchange_line(client, line);
  }
  std::printf("bye-bye\n\n");
  return 0;
}
