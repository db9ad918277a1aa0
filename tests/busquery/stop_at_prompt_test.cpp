#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/stop_signal.h"
#include "tools/busquery/busquery.h"
#include "tools/busquery/busquery_options.h"

namespace {

// A stop that comes while busquery waits at its prompt for a line that is never typed ends
// the dialogue, also when it comes just before the read (no signal interrupts that read).
TEST(BusqueryPrompt, AStopWhileWaitingForATypedLineEndsTheDialogue) {
  int typed[2];
  ASSERT_EQ(::pipe(typed), 0);
  std::FILE* input = ::fdopen(typed[0], "r");
  ASSERT_NE(input, nullptr);
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    note_stop_signal();
  });
  BusqueryOptions options;
  options.host = "127.0.0.1";
  testing::internal::CaptureStdout();
  const int code = run_busquery(options, input);
  const std::string shown = testing::internal::GetCapturedStdout();
  stopper.join();
  std::fclose(input);
  ::close(typed[1]);
  EXPECT_EQ(code, 0);
  EXPECT_NE(shown.find("\n>> bye-bye\n\n"), std::string::npos) << shown;
}

}  // namespace
