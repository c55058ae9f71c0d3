// The POSIX side of events and threads (the shared contract is in sys_sync_contract_test.cpp):
// a waiter blocks in poll, threads' stacks and priority, and the tone's bell.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "layer/device.h"
#include "layer/system.h"

namespace {
// Waits until the condition holds, or fails after the deadline.
template <typename Condition>
bool WaitFor(Condition condition, int millis = 5000) {
  uint32_t start = MillisecondClock();
  while (!condition()) {
    if (MillisecondClock() - start > uint32_t(millis)) return false;
    std::this_thread::yield();
  }
  return true;
}

// The first field of this file is the number of the system call in which the thread is blocked.
// For a thread on the processor the file holds a word instead of a number, so the result matches
// no poll call.
long SyscallOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  in >> number;
  return number;
}

std::atomic<int> bells{0};
void CountBell() {
  ++bells;
}
}  // namespace

TEST(SysEvents, WaiterBlocksInPollAndWakesOnPost) {
  EventHandle event = nullptr;
  ASSERT_EQ(DosCreateEventSem(nullptr, &event), 0);
  // Stays 0 until the thread has stored its id, and until then the check below has no task to look
  // at.
  std::atomic<pid_t> waiter{0};
  std::atomic<bool> woke{false};
  std::thread thread([&] {
    waiter = pid_t(syscall(SYS_gettid));
    WaitEvent(event, kWaitForever);
    woke = true;
  });
  // Finding the thread in poll proves that it sleeps instead of spinning, and that the post comes
  // after the wait has begun.
  ASSERT_TRUE(WaitFor([&] {
    long n = waiter ? SyscallOf(waiter) : -1;
    return n == SYS_poll || n == SYS_ppoll;
  })) << "the waiting thread is not in poll";
  EXPECT_FALSE(woke);
  ASSERT_EQ(PostEvent(event), 0);
  thread.join();
  EXPECT_TRUE(woke);
}

struct ThreadCheck {
  EventHandle done;
  // -100 lies outside the nice range of -20 to 19, so it means not yet set.
  std::atomic<int> nice{-100};
};

void LoweredThread(void* raw) {
  ThreadCheck* check = static_cast<ThreadCheck*>(raw);
  SetOwnPriority(-31);
  errno = 0;
  // On Linux the nice value belongs to the single thread, so the thread id is asked for here.
  check->nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
  // Posted last, so that the value is stored before the test wakes and reads it.
  PostEvent(check->done);
}

TEST(SysThreads, StartedWithSmallStackAndOwnPriority) {
  ThreadCheck check;
  ASSERT_EQ(DosCreateEventSem(nullptr, &check.done), 0);
  int before = getpriority(PRIO_PROCESS, 0);
  ASSERT_NE(StartThread(LoweredThread, 32768, &check), -1);
  ASSERT_EQ(WaitEvent(check.done, 5000), 0);
  ASSERT_TRUE(WaitFor([&] { return check.nice != -100; }));
  EXPECT_EQ(check.nice, 19);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);  // only that thread
}

struct Gate {
  std::atomic<bool> open{false};
  std::atomic<int> sum{0}, running{0};
};
Gate gate;

// Counts itself in before waiting at the gate, so the test can see all threads alive at once. The
// number is added before counting out, so the sum is complete once running is back at 0.
void AddOwnNumber(void* raw) {
  ++gate.running;
  while (!gate.open.load()) std::this_thread::yield();
  gate.sum += int(reinterpret_cast<intptr_t>(raw));
  --gate.running;
}

// Many threads started at once, more than are handed over without the heap, and again once they
// have ended: each runs its own entry with its own argument, once.
TEST(SysThreads, ManyStartedAtOnceEachWithItsOwnArgument) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The gate is shut before any thread starts, or those of the second round would run straight
    // through.
    gate.open = false;
    gate.sum = 0;
    constexpr int kThreads = 40;
    for (int k = 1; k <= kThreads; ++k)
      ASSERT_NE(StartThread(AddOwnNumber, 32768, reinterpret_cast<void*>(intptr_t(k))), -1);
    ASSERT_TRUE(WaitFor([] { return gate.running.load() == kThreads; }));
    gate.open = true;
    ASSERT_TRUE(WaitFor([] { return gate.running.load() == 0; }));
    // The threads carry 1 to 40, which add up to 820; one lost argument would make the sum
    // smaller.
    EXPECT_EQ(gate.sum.load(), kThreads * (kThreads + 1) / 2);
  }
}

TEST(SysMisc, ToneRingsOncePerBeepAndMemory) {
  ConsoleDevice device{};
  device.bell = CountBell;
  const ConsoleDevice* saved = consoleDevice;
  consoleDevice = &device;
  bells = 0;
  PlayTone(440, 10);  // a beep is two tones
  PlayTone(880, 5);
  // The second tone follows at once and belongs to the same beep, so it does not ring again.
  EXPECT_EQ(bells, 1);
  // After this pause the next tone counts as a new beep.
  WaitMs(60);
  PlayTone(440, 1);
  EXPECT_EQ(bells, 2);
  // The device is a local variable, so the global must not point to it after the test.
  consoleDevice = saved;

  uint32_t pid = 0;
  EXPECT_EQ(QueryProcessId(&pid), 0);
  EXPECT_EQ(pid, uint32_t(getpid()));
  void* block = AllocBlock(1000);
  ASSERT_NE(block, nullptr);
  FreeBlock(block);
}
