// The receive thread at full speed while the owner's thread sends and takes frames.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/kcan_elster.h"
#include "tests/support/can_frames.h"
#include "tests/support/eventually.h"
#include "tests/support/scripted_can_driver.h"

namespace {

// Linux keeps one directory per thread of the process under /proc/self/task, named by the kernel's
// thread id, so stat succeeds just as long as the kernel still lists that thread.
bool task_alive(std::uint32_t id) {
  struct stat info {};
  return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &info) == 0;
}

TEST(KCanServerLoad, FloodingDriverWhileTheOwnerSendsAndTakes) {
  auto log = std::make_shared<ScriptedCanDriver::Log>();
  std::int64_t produced = 0;
  std::uint32_t receive_thread = 0;
  {
    KCanElster elster;
    // The id is copied out now because the check that the thread has gone runs after elster is
    // destroyed.
    receive_thread = elster.ThreadId();
    auto owned = std::make_unique<ScriptedCanDriver>(log);
    // Ownership moves to elster below, so this raw pointer is good only until the inner block
    // ends; Produced() is copied out before that.
    ScriptedCanDriver* driver = owned.get();
    driver->SetFlood(true);
    elster.SetDriver(std::move(owned));
    ASSERT_TRUE(elster.Init("COM1", 0x680));
    elster.Resume();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    std::int64_t taken = 0;
    std::int64_t sends = 0;
    bool in_order = true;
    bool have_last = false;
    std::uint32_t last_counter = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // The data byte wraps after 255 sends, which does no harm: just the number of sent frames is
      // compared, not their content.
      elster.TxFrame = MakeFrame(0x680, {static_cast<std::uint8_t>(sends)});
      if (elster.SendFrame()) ++sends;
      // At most 64 frames are taken per send, so a queue that the flood keeps filling cannot hold
      // this loop past its deadline or starve the sends.
      for (int n = 0; n < 64 && elster.GetFrame(); ++n) {
        // Frames come out in the order they were numbered; drops only skip numbers.
        if (have_last && elster.RxFrame.counter <= last_counter) in_order = false;
        last_counter = elster.RxFrame.counter;
        have_last = true;
        ++taken;
      }
    }
    elster.Stop();
    EXPECT_TRUE(elster.Finished());
    // Read after Stop, so the total covers every frame that could have been taken and taken <=
    // produced is a fair check.
    produced = driver->Produced();
    EXPECT_TRUE(in_order);
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, produced);
    EXPECT_EQ(static_cast<std::int64_t>(driver->Sent().size()), sends);
    // Stop leaves the driver open; the one close is expected from the destruction at the end of
    // the block.
    EXPECT_EQ(log->close_calls, 0);
  }
  EXPECT_GT(produced, 0);
  EXPECT_EQ(log->close_calls, 1);
  EXPECT_TRUE(log->closed_before_destroyed);
  EXPECT_FALSE(log->closed_while_receiving);
  EXPECT_FALSE(log->received_after_close);
  EXPECT_TRUE(eventually([&] { return !task_alive(receive_thread); }))
      << "the receive thread is left running";
}

TEST(KCanServerLoad, DestroyingAFloodedServerWithoutStop) {
  auto log = std::make_shared<ScriptedCanDriver::Log>();
  std::uint32_t receive_thread = 0;
  bool finished_at_close = false;
  {
    auto elster = std::make_unique<KCanElster>();
    receive_thread = elster->ThreadId();
    // The hook runs while the server is being destroyed. It holds the raw pointer because
    // unique_ptr::reset clears elster before it deletes the object, so elster.get() would give
    // null by then.
    log->on_close = [&finished_at_close, server = elster.get()] {
      finished_at_close = server->Finished();
    };
    auto owned = std::make_unique<ScriptedCanDriver>(log);
    ScriptedCanDriver* driver = owned.get();
    driver->SetFlood(true);
    elster->SetDriver(std::move(owned));
    ASSERT_TRUE(elster->Init("COM1", 0x680));
    elster->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Lets the flood get well under way before the server is destroyed in the middle of it; the
    // five seconds bound the wait if few frames are produced.
    while (driver->Produced() < 20000 && std::chrono::steady_clock::now() < deadline) {
      elster->GetFrame();
    }
    elster.reset();
  }
  EXPECT_EQ(log->close_calls, 1);
  EXPECT_TRUE(log->closed_before_destroyed);
  EXPECT_FALSE(log->closed_while_receiving);
  EXPECT_TRUE(finished_at_close);
  EXPECT_FALSE(log->received_after_close);
  EXPECT_TRUE(eventually([&] { return !task_alive(receive_thread); }));
}

}  // namespace
