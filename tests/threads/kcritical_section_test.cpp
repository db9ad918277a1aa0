/*
 * Checks a lock that its holding thread may enter again. One test shows that each Enter needs its
 * own Leave before another thread gets in, one has four threads compete for a plain counter, and
 * one builds the section without a mutex. Threads report through atomics, which the waiting test
 * polls.
 */
#include "comm/kcritical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/wait_clock.h"

namespace {

bool eventually(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!flag) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    system_wait_clock().Sleep(1);
  }
  return true;
}

TEST(KCriticalSectionTest, HolderMayReenterAndHoldsUntilItsLastLeave) {
  KCriticalSection section;
  ASSERT_TRUE(section.Enter());
  ASSERT_TRUE(section.Enter());  // the same thread again: must not block

  std::atomic<bool> entered{false};
  std::thread other([&] {
    section.Enter();
    entered = true;
    section.Leave();
  });
  section.Leave();
  // Gives the other thread time to get in wrongly; without the pause the check could pass merely
  // because that thread had not started yet.
  system_wait_clock().Sleep(20);
  EXPECT_FALSE(entered) << "one Leave of two must keep the section held";
  section.Leave();
  EXPECT_TRUE(eventually(entered));
  other.join();
}

TEST(KCriticalSectionTest, KeepsOtherThreadsOutWhileHeld) {
  KCriticalSection section;
  constexpr int thread_count = 4;
  constexpr int rounds = 20000;
  long counter = 0;  // guarded by section alone
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(section.Enter());
        // fetch_add returns the old value, so adding 1 gives the number of threads inside, this
        // one included: 1 as long as the section excludes the others.
        const int now_inside = inside.fetch_add(1) + 1;
        if (now_inside > most_inside) most_inside = now_inside;
        ++counter;
        inside.fetch_sub(1);
        section.Leave();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 * 20000 = 80000; two threads inside at once could lose increments of the plain long.
  EXPECT_EQ(counter, static_cast<long>(thread_count) * rounds);
  EXPECT_EQ(most_inside, 1);
}

TEST(KCriticalSectionTest, WithoutSectionEnterFailsAndLeaveDoesNothing) {
  // The constructor takes a function that supplies the mutex; returning null stands for a mutex
  // that could not be made.
  KCriticalSection section([]() -> std::recursive_mutex* { return nullptr; });
  EXPECT_FALSE(section.Enter());
  section.Leave();
  section.Leave();
  EXPECT_FALSE(section.Enter());
}

}  // namespace
