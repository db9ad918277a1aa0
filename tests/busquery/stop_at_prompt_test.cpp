#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "platform/stop_signal.h"
#include "tests/support/act_at_wait_clock.h"
#include "tests/support/stop_test_process.h"
#include "tools/busquery/busquery.h"
#include "tools/busquery/busquery_options.h"

namespace {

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
    // A stop noted as the prompt's first wait for typed bytes begins: after the dialogue last
    // looked for a stop and before the read, which no signal interrupts.
    ActAtWaitClock clock = stop_at_wait(any_wait);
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
    std::fprintf(stderr, "code %d, %d waits, shown:\n%s", code, clock.Waits(), shown.c_str());
    return passed_if(code == 0 && clock.Waits() == 1 && ended);
  });
  EXPECT_FALSE(stop_signal_received()) << "the child's stop stays the child's";
}

}  // namespace
