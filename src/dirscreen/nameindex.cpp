// The listing's names side by side, in list order, for locate's scan: a walk of a million entries
// reads some eighty megabytes of nodes and names, a scan of their first bytes one (and the words
// of the few whose first byte passes).
#include <cstring>

#include "dirscreen/dirinternal.h"
#include "layer/system.h"

namespace {
// A block of the index: the words and first bytes of kBlockWords positions, and the node of every
// kNodeStep-th.
constexpr int32_t kBlockWords = 16384;
constexpr int32_t kNodeStep = 8;
struct IndexBlock {
  uint64_t words[kBlockWords];
  uint8_t firsts[kBlockWords];
  DirEntry* nodes[kBlockWords / kNodeStep];
};

IndexBlock** blocks = nullptr;
int32_t blockCount = 0, blockRoom = 0;

uint64_t& WordAt(int32_t position) {
  return blocks[position / kBlockWords]->words[position % kBlockWords];
}

uint8_t& FirstAt(int32_t position) {
  return blocks[position / kBlockWords]->firsts[position % kBlockWords];
}

template <typename T>
void Swap(T& x, T& y) {
  T t = x;
  x = y;
  y = t;
}
}  // namespace

uint64_t NameWord(const char* name) {
  uint64_t word = 0;
  for (int i = 0; i < kNameWordBytes && name[i]; ++i) word |= uint64_t(uint8_t(name[i])) << (8 * i);
  return word;
}

bool NameIndexAppend(DirEntry* e) {
  const int32_t position = e->index - 1;
  const int32_t block = position / kBlockWords;
  if (block >= blockCount) {
    if (blockCount == blockRoom) {
      int32_t room = blockRoom ? blockRoom * 2 : 64;
      // A table of pointers, sized by its element.
      // NOLINTNEXTLINE(bugprone-sizeof-expression)
      auto* table = static_cast<IndexBlock**>(AllocBlock(sizeof(IndexBlock*) * size_t(room)));
      if (!table) return false;
      // NOLINTNEXTLINE(bugprone-sizeof-expression)
      if (blockCount) memcpy(table, blocks, sizeof(IndexBlock*) * size_t(blockCount));
      FreeBlock(blocks);
      blocks = table;
      blockRoom = room;
    }
    auto* fresh = static_cast<IndexBlock*>(AllocBlock(sizeof(IndexBlock)));
    if (!fresh) return false;
    blocks[blockCount++] = fresh;
  }
  WordAt(position) = NameWord(e->name);
  FirstAt(position) = uint8_t(e->name[0]);
  if (position % kNodeStep == 0) blocks[block]->nodes[position % kBlockWords / kNodeStep] = e;
  return true;
}

void NameIndexExchange(const DirEntry* a, const DirEntry* b) {
  Swap(WordAt(a->index - 1), WordAt(b->index - 1));
  Swap(FirstAt(a->index - 1), FirstAt(b->index - 1));
}

void NameIndexFree() {
  for (int32_t i = 0; i < blockCount; ++i) FreeBlock(blocks[i]);
  FreeBlock(blocks);
  blocks = nullptr;
  blockCount = blockRoom = 0;
}

NameRun NameIndexRun(int32_t from, int32_t to) {
  const int32_t left = kBlockWords - from % kBlockWords;
  return {&WordAt(from), &FirstAt(from), to - from < left ? to - from : left};
}

DirEntry* NameIndexNode(int32_t position) {
  DirEntry* e = blocks[position / kBlockWords]->nodes[position % kBlockWords / kNodeStep];
  for (int32_t n = position % kNodeStep; n > 0; --n) e = e->next;
  return e;
}
