// KTcpCanClient::Transfer against a loopback CAN server: one TCP connection,
// request out, reply in, per exchange.
#include <benchmark/benchmark.h>

#include <string>

#include "comm/ktcp_client.h"
#include "tests/support/loopback_server.h"

namespace {

// The last byte is the low byte of the sum of the eleven before it: 0x0d + 0x0d + 0x01 + 0x0b =
// 0x26.
const uint8_t identification[12] = {0x0d, 0x00, 0x0d, 0x01, 0x00, 0x0b,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x26};

void transfer_exchanges(benchmark::State& state, bool binary) {
  using Step = LoopbackServer::Step;
  // Both forms carry the same twelve bytes, raw or as 24 hex digits with a newline. The raw string
  // needs its explicit length, since the second byte is zero and would end it after one.
  const Step reply = binary
                         ? Step()
                               .Read(LoopbackServer::Request::telegram)
                               .Send(std::string(reinterpret_cast<const char*>(identification), 12))
                         : Step().Send("0d000d01000b000000000026\n");
  LoopbackServer server({reply}, true);
  KTcpCanClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(server.port());
  client.BinaryProtocol = binary;
  uint8_t answer[12];
  int64_t failed = 0;
  for (auto _ : state) {
    // A failed exchange is counted and the loop goes on, so the item rate below includes failures.
    if (!client.Transfer(identification, answer)) ++failed;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = static_cast<double>(failed);
}

void BM_TransferText(benchmark::State& state) { transfer_exchanges(state, false); }
void BM_TransferBinary(benchmark::State& state) { transfer_exchanges(state, true); }

// Wall time counts the waiting for the server's reply, which this thread's CPU time would leave
// out.
BENCHMARK(BM_TransferText)->UseRealTime();
BENCHMARK(BM_TransferBinary)->UseRealTime();

}  // namespace
