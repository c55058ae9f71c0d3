// BlockCrew: helpers take the next block from a counter and may run kCrewRing blocks (or the
// bound Start was given) ahead of the taker; a block whose work ends the scan lowers the bound
// past which none is wanted.
#include "layer/crew.h"

#include <algorithm>

#include "layer/system.h"

namespace {
bool MakeEvent(Sleeper& s) {
  return s.event || DosCreateEventSem(nullptr, &s.event) == 0;
}

void LowerTo(std::atomic<uint64_t>& bound, uint64_t to) {
  for (uint64_t s = bound.load(); to < s && !bound.compare_exchange_weak(s, to);) {
  }
}
}  // namespace

int BlockCrew::Start(uint64_t blocks, int helpers, BlockWork work, void* context, void* results,
                     size_t resultBytes, bool lowPriority, uint64_t ahead) {
  work_ = work;
  ahead_ = std::clamp<uint64_t>(ahead, 1, kCrewRing);
  context_ = context;
  results_ = results;
  resultBytes_ = resultBytes;
  blocks_ = blocks;
  lowPriority_ = lowPriority;
  next_ = taken_ = 0;
  stopAt_ = UINT64_MAX;
  for (auto& d : done_) d = 0;
  // On one processor a helper only takes turns with the taker.
  const int processors = ProcessorsAllowed();
  int want = processors > 1 ? std::min({helpers, processors, kMostCrewHelpers}) : 0;
  want = int(std::min<uint64_t>(uint64_t(std::max(want, 0)), blocks));
  int made = 0;
  if (want > 0 && MakeEvent(taker_))
    while (made < want && MakeEvent(helper_[made])) ++made;
  running_ = made;
  started_ = 0;
  for (; started_ < made; ++started_) {
    starts_[started_] = {this, started_};
    if (StartThread(Helper, kThreadStack, &starts_[started_]) == -1) break;
  }
  // Helpers that could not start leave their share to those that did, or to the taker.
  running_.fetch_sub(made - started_);
  return started_;
}

void BlockCrew::Helper(void* argument) {
  const auto* start = static_cast<const struct Start*>(argument);
  start->crew->Run(start->me);
}

void BlockCrew::Run(int me) {
  if (lowPriority_) SetOwnPriority(-31);
  for (;;) {
    const uint64_t k = next_.fetch_add(1);
    if (k >= blocks_) break;
    SleepUntil(helper_[me], [&] { return k < taken_.load() + ahead_ || k >= stopAt_.load(); });
    if (k >= stopAt_.load()) break;
    const BlockEnd end = work_(context_, k, me, Result(k));
    if (end == BlockEnd::kStopped) {
      LowerTo(stopAt_, k);
      break;
    }
    if (end == BlockEnd::kLast) LowerTo(stopAt_, k + 1);
    done_[k % kCrewRing].store(1);
    WakeUp(taker_);
  }
  running_.fetch_sub(1);
  WakeUp(taker_);
}

void* BlockCrew::Take(uint64_t k) {
  if (k > 0) {
    // The slot of the block before is free for the block kCrewRing after it.
    done_[(k - 1) % kCrewRing].store(0);
    taken_ = k;
    for (int h = 0; h < started_; ++h) WakeUp(helper_[h]);
  }
  if (k >= blocks_ || k >= stopAt_.load()) return nullptr;
  if (started_ == 0) {
    const BlockEnd end = work_(context_, k, 0, Result(k));
    if (end == BlockEnd::kStopped) return nullptr;
    if (end == BlockEnd::kLast) stopAt_ = k + 1;
    return Result(k);
  }
  std::atomic<uint8_t>& done = done_[k % kCrewRing];
  SleepUntil(taker_, [&] { return done.load() != 0 || running_.load() == 0; });
  return done.load() ? Result(k) : nullptr;
}

void BlockCrew::Stop() {
  stopAt_ = 0;
  for (int h = 0; h < started_; ++h) WakeUp(helper_[h]);
  if (started_) SleepUntil(taker_, [&] { return running_.load() == 0; });
  started_ = 0;
}
