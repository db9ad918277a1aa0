#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <span>
#include <string>

#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "tests/support/stop_test_process.h"
#include "tools/busquery/busquery.h"
#include "tools/busquery/busquery_options.h"

namespace {

// The system's clock, but a stop is noted as the prompt's first wait for typed bytes begins:
// after the dialogue last looked for a stop and before the read, which no signal interrupts.
class StopAsTheWaitBegins : public WaitClock {
 public:
  std::int64_t WallMs() override { return system_wait_clock().WallMs(); }
  std::uint32_t TickMs() override { return system_wait_clock().TickMs(); }
  std::int64_t MonotonicMs() override { return system_wait_clock().MonotonicMs(); }
  int Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) override {
    if (++waits == 1) note_stop_signal();
    return system_wait_clock().Wait(readable, writable, timeout_ms);
  }
  int waits = 0;
};

// A stop that comes just before busquery's prompt waits for a line that is never typed ends
// the dialogue at once: the wait sees the stop that came before it.
TEST(BusqueryStop, AStopJustBeforeThePromptsReadEndsTheDialogue) {
  expect_stop_test_passes([] {
    int typed[2];
    if (::pipe(typed) != 0) return StopTestResult::set_up_failed;
    std::FILE* input = ::fdopen(typed[0], "r");
    if (input == nullptr) return StopTestResult::set_up_failed;
    BusqueryOptions options;
    options.host = "127.0.0.1";
    StopAsTheWaitBegins clock;
    testing::internal::CaptureStdout();
    auto dialogue =
        std::async(std::launch::async, [&] { return run_busquery(options, input, clock); });
    if (dialogue.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      std::fprintf(stderr, "the prompt still waits for a line after the stop\n");
      return StopTestResult::failed;
    }
    const int code = dialogue.get();
    const std::string shown = testing::internal::GetCapturedStdout();
    const bool ended = shown.find("\n>> bye-bye\n\n") != std::string::npos;
    std::fprintf(stderr, "code %d, %d waits, shown:\n%s", code, clock.waits, shown.c_str());
    return passed_if(code == 0 && clock.waits == 1 && ended);
  });
  EXPECT_FALSE(stop_signal_received()) << "the child's stop stays the child's";
}

}  // namespace
