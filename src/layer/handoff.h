// A hand-over between threads through an event that is posted only while its waiter sleeps:
// most hand-overs of a scan or a count find the other side ready and cost no system call.
#pragma once
#include <atomic>

#include "layer/system.h"

struct Sleeper {
  EventHandle event = nullptr;  // made by its owner before any thread uses it
  std::atomic<bool> asleep{false};
};

// Waits until ready() holds. The flag is raised and the event cleared before the last test, so a
// waker that changed the state after that test sees the flag and posts: no wake-up is lost.
template <typename Ready>
void SleepUntil(Sleeper& s, Ready ready) {
  while (!ready()) {
    ClearEvent(s.event);
    s.asleep.store(true);
    if (!ready()) WaitEvent(s.event, kWaitForever);
    s.asleep.store(false);
  }
}

// After a change of the state the sleeper waits on.
inline void WakeUp(Sleeper& s) {
  if (s.asleep.load()) PostEvent(s.event);
}
