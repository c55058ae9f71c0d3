// Watching a file: a change that the queue of events could not hold still wakes the watcher.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "fs_fixture.h"
#include "layer/watch.h"

namespace {
std::mutex mu;
std::condition_variable wakes;
int calls = 0;
bool released = false;

// The first call holds the watch's thread, so that the events behind it pile up unread.
void Changed() {
  std::unique_lock<std::mutex> lock(mu);
  ++calls;
  wakes.notify_all();
  wakes.wait(lock, [] { return released; });
}

bool CallsReach(int count) {
  std::unique_lock<std::mutex> lock(mu);
  return wakes.wait_for(lock, std::chrono::seconds(5), [&] { return calls >= count; });
}

using SysWatch = FsFixture;

TEST_F(SysWatch, QueueOverflowCountsAsAChange) {
  WriteFile("app.log", "one\n");
  WatchHandle watch = nullptr;
  ASSERT_EQ(StartFileWatch("app.log", Changed, &watch), 0);
  WriteFile("app.log", "one\ntwo\n");
  ASSERT_TRUE(CallsReach(1));
  // Neighbours' names come and go, more often than the kernel queues events for: the queue
  // overflows, and what happened to the file meanwhile is not known.
  const long limit = std::stol(ReadWhole("/proc/sys/fs/inotify/max_queued_events"));
  for (long i = 0; i < limit / 2 + 16; ++i) {
    int fd = open("neighbour", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(unlink("neighbour"), 0);
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    released = true;
    wakes.notify_all();
  }
  EXPECT_TRUE(CallsReach(2)) << "the overflow was not taken for a change";
  EXPECT_EQ(StopFileWatch(watch), 0);
}
}  // namespace
