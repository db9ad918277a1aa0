#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <span>
#include <string>

#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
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

// The stop flag is the process's: each case runs in a child of its own, so that the flag it
// sets ends with it.
class BusqueryStop : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A stop that comes just before busquery's prompt waits for a line that is never typed ends
// the dialogue at once: the wait sees the stop that came before it.
TEST_F(BusqueryStop, AStopJustBeforeThePromptsReadEndsTheDialogue) {
  EXPECT_EXIT(
      {
        int typed[2];
        if (::pipe(typed) != 0) std::_Exit(2);
        std::FILE* input = ::fdopen(typed[0], "r");
        if (input == nullptr) std::_Exit(2);
        BusqueryOptions options;
        options.host = "127.0.0.1";
        StopAsTheWaitBegins clock;
        testing::internal::CaptureStdout();
        auto dialogue =
            std::async(std::launch::async, [&] { return run_busquery(options, input, clock); });
        if (dialogue.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
          std::fprintf(stderr, "the prompt still waits for a line after the stop\n");
          std::_Exit(3);
        }
        const int code = dialogue.get();
        const std::string shown = testing::internal::GetCapturedStdout();
        const bool ended = shown.find("\n>> bye-bye\n\n") != std::string::npos;
        std::fprintf(stderr, "code %d, %d waits, shown:\n%s", code, clock.waits, shown.c_str());
        std::_Exit(code == 0 && clock.waits == 1 && ended ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_FALSE(stop_signal_received()) << "the child's stop stays the child's";
}

}  // namespace
