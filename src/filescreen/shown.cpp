// The text a stretch of the file shows in the colour mode, for the search to match.
#include "filescreen/shown.h"

#include <algorithm>

namespace shown {
namespace {
// Bytes shown as they are, after the last piece when they follow on from it.
void AppendBytes(const SpanBytes& b, uint64_t from, uint64_t to, Text* t) {
  if (to <= from) return;
  const uint64_t index = t->bytes.size();
  t->bytes.insert(t->bytes.end(), b.data + (from - b.base), b.data + (to - b.base));
  if (!t->pieces.empty()) {
    Piece& p = t->pieces.back();
    if (p.length == p.shown && p.offset + p.length == from && p.length + (to - from) < UINT32_MAX) {
      p.length = p.shown = uint32_t(p.length + (to - from));
      return;
    }
  }
  t->pieces.push_back({index, from, uint32_t(to - from), uint32_t(to - from)});
}

const uint8_t* Find(const uint8_t* from, const uint8_t* to, uint8_t byte) {
  const void* at = memchr(from, byte, size_t(to - from));
  return at ? static_cast<const uint8_t*>(at) : to;
}
}  // namespace

uint64_t Text::StartOf(uint64_t i) const {
  if (i >= bytes.size()) return end;
  auto p = std::upper_bound(pieces.begin(), pieces.end(), i,
                            [](uint64_t v, const Piece& x) { return v < x.index; }) -
           1;
  return p->length == p->shown ? p->offset + (i - p->index) : p->offset;
}

uint64_t Text::EndOf(uint64_t e) const {
  if (e == 0) return StartOf(0);
  auto p = std::upper_bound(pieces.begin(), pieces.end(), e - 1,
                            [](uint64_t v, const Piece& x) { return v < x.index; }) -
           1;
  return p->length == p->shown ? p->offset + (e - p->index) : p->offset + p->length;
}

uint64_t Text::IndexOf(uint64_t offset) const {
  auto p = std::upper_bound(pieces.begin(), pieces.end(), offset,
                            [](uint64_t v, const Piece& x) { return v < x.offset; });
  if (p == pieces.begin()) return pieces.empty() ? bytes.size() : p->index;
  const Piece& q = *(p - 1);
  if (offset == q.offset) return q.index;
  if (q.length == q.shown && offset < q.offset + q.length) return q.index + (offset - q.offset);
  return p == pieces.end() ? bytes.size() : p->index;
}

void AppendText(const SpanBytes& b, uint64_t from, uint64_t stop, bool utf8, Text* t) {
  const uint8_t* data = b.data - b.base;  // data[offset]
  stop = std::min(stop, b.last + 1);
  uint64_t at = from;
  // Only an escape or a backspace makes the units differ from the bytes: the runs between them
  // are taken whole, and the units read one by one from a boundary before each.
  uint64_t escape = uint64_t(Find(data + at, data + stop, kEscape) - data);
  uint64_t backspace = uint64_t(Find(data + at, data + stop, kBackspace) - data);
  while (at < stop) {
    if (escape < at) escape = uint64_t(Find(data + at, data + stop, kEscape) - data);
    if (backspace < at) backspace = uint64_t(Find(data + at, data + stop, kBackspace) - data);
    const uint64_t q = std::min(escape, backspace);
    if (q >= stop) {
      AppendBytes(b, at, stop, t);
      at = stop;
      break;
    }
    // The unit a backspace strikes over starts at a boundary before it.
    uint64_t r = q;
    if (q == backspace && q > at) {
      r = q - 1;
      while (r > at && !SureBoundary(b, r)) --r;
    }
    AppendBytes(b, at, r, t);
    at = r;
    // Unit by unit up to the one past q.
    while (at <= q && at < stop) {
      const Unit u = UnitAt(b, at, true, utf8);
      if (u.sgr) {
        // nothing shown
      } else if (u.length == u.shownLength) {
        AppendBytes(b, at, at + uint64_t(u.length), t);
      } else {
        const uint64_t index = t->bytes.size();
        const uint64_t shownAt = at + uint64_t(u.shownFrom);
        t->bytes.insert(t->bytes.end(), data + shownAt, data + shownAt + u.shownLength);
        t->pieces.push_back({index, at, uint32_t(u.length), uint32_t(u.shownLength)});
      }
      at += uint64_t(u.length);
    }
  }
  t->end = at;
}
}  // namespace shown
