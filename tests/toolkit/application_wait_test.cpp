#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <thread>

#include "toolkit/application.h"

namespace {

// A pipe whose read end the wait watches.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int read_end() const { return ends_[0]; }
  void put_byte() { EXPECT_EQ(::write(ends_[1], "x", 1), 1); }

 private:
  int ends_[2] = {-1, -1};
};

constexpr int long_limit_ms = 10000;

// Each source ends a wait whose time limit is far off; with nothing coming, the limit ends it.
TEST(WaitForMessagesOrInput, EndsForInputForAMessageAndAtItsTimeLimit) {
  Pipe line;
  QElapsedTimer waited;

  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    line.put_byte();
  });
  waited.start();
  Application->WaitForMessagesOrInput(line.read_end(), long_limit_ms);
  writer.join();
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2) << "input did not end the wait";

  Pipe silent_line;
  bool handled = false;
  QTimer::singleShot(30, [&] { handled = true; });
  waited.start();
  Application->WaitForMessagesOrInput(silent_line.read_end(), long_limit_ms);
  EXPECT_TRUE(handled);
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2) << "a message did not end the wait";

  waited.start();
  Application->WaitForMessagesOrInput(-1, 60);
  EXPECT_GE(waited.elapsed(), 50);
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2);
}

}  // namespace
