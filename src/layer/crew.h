// A crew of helper threads that work through numbered blocks ahead of one taker, which takes
// their results in block order: a count, a search or a decompression shares its reading among
// the processors and still sees the file from its start on.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "layer/handoff.h"

// What a block's work says of the blocks after it.
enum class BlockEnd {
  kMore,     // done; the next blocks are wanted
  kLast,     // done; no block after this one is wanted (a match, a failure, a short read)
  kStopped,  // not done: the work was told to stop from outside
};

// Does block k into result (one slot of the ring the crew was started with), as helper h: h
// names the helper's own buffers, 0..helpers-1 (0 too when the taker works alone).
using BlockWork = BlockEnd (*)(void* context, uint64_t k, int h, void* result);

// How far helpers may run ahead of the block taken next, in results.
constexpr uint64_t kCrewRing = 16;
constexpr int kMostCrewHelpers = 16;

class BlockCrew {
 public:
  // Starts up to `helpers` helpers (no more than blocks, nor than the processors the program may
  // use beyond one) on blocks 0..blocks-1; results is a ring of kCrewRing results of resultBytes
  // each. Returns the helpers started: with none, Take does each block on the calling thread.
  // lowPriority puts the helpers below the program's other threads. ahead (1..kCrewRing) bounds
  // the blocks done or under way from the one taken next on, for results that hold much.
  int Start(uint64_t blocks, int helpers, BlockWork work, void* context, void* results,
            size_t resultBytes, bool lowPriority, uint64_t ahead = kCrewRing);
  // Block k's result, k taken in order from 0; the result taken before it is given back. Null
  // when the block was not done: its work said kStopped, or a block before it said kLast.
  void* Take(uint64_t k);
  // Tells the helpers that no more blocks are wanted and waits for them to end. Every Start is
  // ended by one Stop, before the results or the helpers' buffers are touched again.
  void Stop();

 private:
  static void Helper(void* argument);
  void Run(int me);
  void* Result(uint64_t k) const {
    return static_cast<char*>(results_) + (k % kCrewRing) * resultBytes_;
  }

  BlockWork work_ = nullptr;
  void* context_ = nullptr;
  void* results_ = nullptr;
  size_t resultBytes_ = 0;
  uint64_t blocks_ = 0, ahead_ = kCrewRing;
  int started_ = 0;
  bool lowPriority_ = false;
  std::atomic<uint64_t> next_{0};             // the next block a helper takes
  std::atomic<uint64_t> taken_{0};            // blocks the taker has taken
  std::atomic<uint64_t> stopAt_{UINT64_MAX};  // no block from this one on is wanted
  std::atomic<int> running_{0};
  std::atomic<uint8_t> done_[kCrewRing] = {};  // 1: the result in that slot is there
  Sleeper taker_, helper_[kMostCrewHelpers];
  struct Start {
    BlockCrew* crew;
    int me;
  } starts_[kMostCrewHelpers];
};
