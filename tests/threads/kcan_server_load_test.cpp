// The receive thread at full speed while the owner's thread sends and takes frames.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "comm/kcan_elster.h"
#include "tests/support/can_frames.h"
#include "tests/support/scripted_can_driver.h"

namespace {

int task_count() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

TEST(KCanServerLoad, FloodingDriverWhileTheOwnerSendsAndTakes) {
  const int tasks_before = task_count();
  auto log = std::make_shared<ScriptedCanDriver::Log>();
  std::int64_t produced = 0;
  {
    KCanElster elster;
    auto owned = std::make_unique<ScriptedCanDriver>(log);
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
      elster.TxFrame = MakeFrame(0x680, {static_cast<std::uint8_t>(sends)});
      if (elster.SendFrame()) ++sends;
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
    produced = driver->Produced();
    EXPECT_TRUE(in_order);
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, produced);
    EXPECT_EQ(static_cast<std::int64_t>(driver->Sent().size()), sends);
    EXPECT_EQ(log->close_calls, 0);
  }
  EXPECT_GT(produced, 0);
  EXPECT_EQ(log->close_calls, 1);
  EXPECT_TRUE(log->closed_before_destroyed);
  EXPECT_FALSE(log->closed_while_receiving);
  EXPECT_FALSE(log->received_after_close);
  EXPECT_EQ(task_count(), tasks_before) << "no thread is left running";
}

TEST(KCanServerLoad, DestroyingAFloodedServerWithoutStop) {
  const int tasks_before = task_count();
  auto log = std::make_shared<ScriptedCanDriver::Log>();
  {
    auto elster = std::make_unique<KCanElster>();
    auto owned = std::make_unique<ScriptedCanDriver>(log);
    ScriptedCanDriver* driver = owned.get();
    driver->SetFlood(true);
    elster->SetDriver(std::move(owned));
    ASSERT_TRUE(elster->Init("COM1", 0x680));
    elster->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (driver->Produced() < 20000 && std::chrono::steady_clock::now() < deadline) {
      elster->GetFrame();
    }
    elster.reset();
  }
  EXPECT_EQ(log->close_calls, 1);
  EXPECT_TRUE(log->closed_before_destroyed);
  EXPECT_FALSE(log->closed_while_receiving);
  EXPECT_FALSE(log->receiver_alive_at_close);
  EXPECT_FALSE(log->received_after_close);
  EXPECT_EQ(task_count(), tasks_before);
}

}  // namespace
