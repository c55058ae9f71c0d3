// The layer's events and recursive mutexes, one contract for both back-ends: this file is built
// into the POSIX unit tests and into the Win32 ones, which run under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "layer/system.h"

namespace {
// Win32's tick count moves in steps of 10 to 16 ms, so a wait there may look that much shorter.
#ifdef _WIN32
constexpr uint32_t kTickSlack = 16;
#else
constexpr uint32_t kTickSlack = 0;
#endif

TEST(SysEvents, ManualResetAndTimeLimits) {
  EventHandle event = nullptr;
  ASSERT_EQ(DosCreateEventSem("/SEM32/1", &event), 0);
  uint32_t start = MillisecondClock();
  EXPECT_EQ(WaitEvent(event, 30), 0);  // not posted: the time limit passes, and is no error
  EXPECT_GE(MillisecondClock() - start, 30u - kTickSlack);
  ASSERT_EQ(PostEvent(event), 0);
  ASSERT_EQ(PostEvent(event), 0);
  EXPECT_EQ(WaitEvent(event, kWaitForever), 0);
  EXPECT_EQ(WaitEvent(event, kWaitForever), 0);  // stays posted until cleared
  int posted = -1;
  EXPECT_EQ(QueryEvent(event, &posted), 0);
  EXPECT_EQ(posted, 1);
  ASSERT_EQ(ClearEvent(event), 0);
  EXPECT_EQ(QueryEvent(event, &posted), 0);
  EXPECT_EQ(posted, 0);
  start = MillisecondClock();
  EXPECT_EQ(WaitEvent(event, 20), 0);
  EXPECT_GE(MillisecondClock() - start, 20u - kTickSlack);
  // Named events of different names are different events.
  EventHandle named = nullptr, other = nullptr;
  EXPECT_EQ(DosCreateEventSem("/SEM32/4711", &named), 0);
  EXPECT_EQ(DosCreateEventSem("/SEM32/4712", &other), 0);
  ASSERT_EQ(PostEvent(named), 0);
  EXPECT_EQ(QueryEvent(other, &posted), 0);
  EXPECT_EQ(posted, 0);
}

TEST(SysMutex, RecursiveWithTimeOutsAndProbe) {
  MutexHandle mutex = nullptr;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 1), 0);  // owned by this thread
  ASSERT_EQ(EnterMutex(mutex, kWaitForever), 0);        // again: recursive
  ASSERT_EQ(EnterMutex(mutex, 0), 0);                   // and without waiting
  int held = -1;
  ASSERT_EQ(ProbeMutex(mutex, &held), 0);
  EXPECT_EQ(held, 0);  // the holder itself is told it is free
  std::thread([&] {
    int other = -1;
    EXPECT_EQ(ProbeMutex(mutex, &other), 0);
    EXPECT_EQ(other, 1);
    uint32_t start = MillisecondClock();
    EXPECT_EQ(EnterMutex(mutex, 25), 1460);
    EXPECT_GE(MillisecondClock() - start, 25u - kTickSlack);
    EXPECT_EQ(LeaveMutex(mutex), 288);  // not the owner
  }).join();
  ASSERT_EQ(LeaveMutex(mutex), 0);
  ASSERT_EQ(LeaveMutex(mutex), 0);
  std::thread([&] { EXPECT_EQ(EnterMutex(mutex, 10), 1460); }).join();  // one level still held
  ASSERT_EQ(LeaveMutex(mutex), 0);
  std::thread([&] {
    EXPECT_EQ(EnterMutex(mutex, 1000), 0);
    EXPECT_EQ(LeaveMutex(mutex), 0);
    int other = -1;
    EXPECT_EQ(ProbeMutex(mutex, &other), 0);
    EXPECT_EQ(other, 0);
  }).join();
  EXPECT_EQ(LeaveMutex(mutex), 288);  // not held any more
}

// A thread of the layer's own holds the mutex until told to let go; the waiter then takes it.
struct ThreadProbe {
  MutexHandle mutex;
  EventHandle taken;
  EventHandle release;
  std::atomic<int> entered{0};
};

void HoldMutex(void* raw) {
  auto* probe = static_cast<ThreadProbe*>(raw);
  EnterMutex(probe->mutex, kWaitForever);
  probe->entered = 1;
  PostEvent(probe->taken);
  WaitEvent(probe->release, kWaitForever);
  LeaveMutex(probe->mutex);
  PostEvent(probe->taken);
}

TEST(SysMutex, HeldByAStartedThreadUntilItLetsGo) {
  ThreadProbe probe;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &probe.mutex, 0), 0);
  ASSERT_EQ(DosCreateEventSem(nullptr, &probe.taken), 0);
  ASSERT_EQ(DosCreateEventSem(nullptr, &probe.release), 0);
  ASSERT_NE(StartThread(HoldMutex, 32768, &probe), -1);
  ASSERT_EQ(WaitEvent(probe.taken, 10000), 0);
  ASSERT_EQ(probe.entered.load(), 1);
  ClearEvent(probe.taken);
  int held = -1;
  EXPECT_EQ(ProbeMutex(probe.mutex, &held), 0);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(EnterMutex(probe.mutex, 10), 1460);
  PostEvent(probe.release);
  ASSERT_EQ(EnterMutex(probe.mutex, 10000), 0);  // taken once the thread lets go
  EXPECT_EQ(ProbeMutex(probe.mutex, &held), 0);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(LeaveMutex(probe.mutex), 0);
  // The thread's last step: it must be done with the probe before the probe goes.
  ASSERT_EQ(WaitEvent(probe.taken, 10000), 0);
}

}  // namespace
