// BlockCrew: results come in block order whatever helper made them, and a block that ends the
// work or a stop from outside leaves no later result taken.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "layer/crew.h"
#include "layer/system.h"

namespace {
struct Job {
  uint64_t lastAt = UINT64_MAX;   // this block says kLast
  uint64_t stopAt = UINT64_MAX;   // from this block on the work says kStopped
  std::atomic<uint64_t> done{0};  // blocks done
  std::atomic<int> helpersSeen{0};
  uint64_t ahead = kCrewRing;         // the bound the crew was started with
  std::atomic<uint64_t> takenNow{0};  // the block the taker takes next
  std::atomic<int> beyond{0};         // blocks begun past the bound
};

struct Result {
  uint64_t block, square;
};

BlockEnd Square(void* context, uint64_t k, int h, void* result) {
  Job& job = *static_cast<Job*>(context);
  if (k >= job.stopAt) return BlockEnd::kStopped;
  job.helpersSeen.fetch_or(1 << h);
  if (k >= job.takenNow.load() + job.ahead) job.beyond.fetch_add(1);
  // Uneven work, so that the helpers finish out of turn.
  volatile uint64_t spin = 0;
  for (uint64_t i = 0; i < (k * 7919 % 13) * 20000; ++i) spin = spin + i;
  *static_cast<Result*>(result) = {k, k * k};
  job.done.fetch_add(1);
  return k == job.lastAt ? BlockEnd::kLast : BlockEnd::kMore;
}

// The blocks taken in order until Take gives null.
std::vector<uint64_t> TakeAll(BlockCrew& crew, uint64_t blocks, Job& job) {
  std::vector<uint64_t> taken;
  for (uint64_t k = 0; k < blocks; ++k) {
    job.takenNow = k;
    const auto* r = static_cast<const Result*>(crew.Take(k));
    if (!r) break;
    EXPECT_EQ(r->block, k);
    EXPECT_EQ(r->square, k * k);
    taken.push_back(r->block);
  }
  crew.Stop();
  return taken;
}
}  // namespace

TEST(SysCrew, ResultsInBlockOrderUpToTheLastWantedOrAStop) {
  struct Case {
    int helpers;
    uint64_t blocks, lastAt, stopAt, expectTaken;
    uint64_t ahead = kCrewRing;
  };
  const Case cases[] = {
      {0, 40, UINT64_MAX, UINT64_MAX, 40},  // the taker alone
      {4, 200, UINT64_MAX, UINT64_MAX, 200},
      {4, 200, 57, UINT64_MAX, 58},  // a match in block 57
      {4, 200, UINT64_MAX, 90, 90},  // stopped from outside at block 90
      {0, 30, 3, UINT64_MAX, 4},
      {0, 30, UINT64_MAX, 5, 5},
      {8, 3, UINT64_MAX, UINT64_MAX, 3},         // more helpers than blocks
      {4, 200, UINT64_MAX, UINT64_MAX, 200, 2},  // at most two blocks from the one taken next
      {4, 200, 57, UINT64_MAX, 58, 5},
  };
  BlockCrew crew;  // one crew for every case, as the count's and the search's are kept
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.helpers << " helpers, " << c.blocks << " blocks");
    Job job;
    job.lastAt = c.lastAt;
    job.stopAt = c.stopAt;
    job.ahead = c.ahead;
    Result ring[kCrewRing];
    const int started =
        crew.Start(c.blocks, c.helpers, Square, &job, ring, sizeof ring[0], false, c.ahead);
    EXPECT_LE(started, c.helpers);
    EXPECT_LE(uint64_t(started), c.blocks);
    if (ProcessorsAllowed() == 1) {
      EXPECT_EQ(started, 0);  // one processor: the taker works alone
    }
    const std::vector<uint64_t> taken = TakeAll(crew, c.blocks, job);
    EXPECT_EQ(taken.size(), c.expectTaken);
    // The helpers run at most a ring (or the bound) ahead of what was taken.
    EXPECT_LE(job.done.load(), c.expectTaken + c.ahead + uint64_t(started));
    EXPECT_EQ(job.beyond.load(), 0);
    if (started == 0) {
      EXPECT_EQ(job.helpersSeen.load() & ~1, 0);
    }
  }
}
