// The text a stretch of the file shows in the colour mode, for the search to match.
#include "filescreen/shown.h"

#include <algorithm>

namespace shown {
namespace {
// A run of count units from offset, after the last piece when they follow on from it alike.
void AppendUnits(uint64_t offset, uint64_t count, uint32_t unitLength, uint32_t unitShown,
                 uint64_t index, Text* t) {
  if (!t->pieces.empty()) {
    Piece& p = t->pieces.back();
    if (p.unitLength == unitLength && p.unitShown == unitShown &&
        p.offset + uint64_t(p.count) * unitLength == offset && p.count + count < UINT32_MAX) {
      p.count += uint32_t(count);
      return;
    }
  }
  t->pieces.push_back({index, offset, uint32_t(count), unitLength, unitShown});
}

// Bytes shown as they are.
void AppendBytes(const SpanBytes& b, uint64_t from, uint64_t to, Text* t) {
  if (to <= from) return;
  const uint64_t index = t->bytes.size();
  t->bytes.insert(t->bytes.end(), b.data + (from - b.base), b.data + (to - b.base));
  AppendUnits(from, to - from, 1, 1, index, t);
}

// The first escape or backspace in [at, to), or to: eight bytes at a time, as in coloured text
// they come every few words.
uint64_t FindControl(const uint8_t* data, uint64_t at, uint64_t to) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  for (; at + 8 <= to; at += 8) {
    uint64_t x;
    memcpy(&x, data + at, 8);
    const uint64_t e = x ^ (kOnes * kEscape), b = x ^ (kOnes * kBackspace);
    if ((((e - kOnes) & ~e) | ((b - kOnes) & ~b)) & kHigh) break;
  }
  for (; at < to; ++at)
    if (data[at] == kEscape || data[at] == kBackspace) return at;
  return to;
}

// The piece that shows text[i].
const Piece& PieceOf(const std::vector<Piece>& pieces, uint64_t i) {
  return *(std::upper_bound(pieces.begin(), pieces.end(), i,
                            [](uint64_t v, const Piece& x) { return v < x.index; }) -
           1);
}
}  // namespace

uint64_t Text::StartOf(uint64_t i) const {
  if (i >= bytes.size()) return end;
  const Piece& p = PieceOf(pieces, i);
  return p.offset + (i - p.index) / p.unitShown * p.unitLength;
}

uint64_t Text::EndOf(uint64_t e) const {
  if (e == 0) return StartOf(0);
  const Piece& p = PieceOf(pieces, e - 1);
  return p.offset + ((e - 1 - p.index) / p.unitShown + 1) * p.unitLength;
}

uint64_t Text::IndexOf(uint64_t offset) const {
  auto p = std::upper_bound(pieces.begin(), pieces.end(), offset,
                            [](uint64_t v, const Piece& x) { return v < x.offset; });
  if (p == pieces.begin()) return pieces.empty() ? bytes.size() : p->index;
  const Piece& q = *(p - 1);
  const uint64_t into = offset - q.offset;
  // An offset inside a unit, or in hidden bytes after the piece, stands for the next unit.
  const uint64_t unit = std::min<uint64_t>((into + q.unitLength - 1) / q.unitLength, q.count);
  return std::min<uint64_t>(q.index + unit * q.unitShown, bytes.size());
}

void AppendText(const SpanBytes& b, uint64_t from, uint64_t stop, bool utf8, Text* t) {
  const uint8_t* data = b.data - b.base;  // data[offset]
  stop = std::min(stop, b.last + 1);
  uint64_t at = from;
  // Only an escape or a backspace makes the units differ from the bytes: the runs between them
  // are taken whole, and the units read one by one from a boundary before each.
  while (at < stop) {
    const uint64_t q = FindControl(data, at, stop);
    if (q >= stop) {
      AppendBytes(b, at, stop, t);
      at = stop;
      break;
    }
    // The unit a backspace strikes over starts at a boundary before it.
    uint64_t r = q;
    if (data[q] == kBackspace && q > at) {
      r = q - 1;
      while (r > at && !SureBoundary(b, r)) --r;
    }
    AppendBytes(b, at, r, t);
    at = r;
    // Unit by unit up to the one past q.
    while (at <= q && at < stop) {
      if (data[at] == kEscape) {
        if (const int n = SgrLength(b, at)) {
          at += uint64_t(n);
          continue;
        }
      }
      const Unit u = UnitAt(b, at, true, utf8);
      if (u.sgr) {
        // nothing shown
      } else if (u.length == u.shownLength) {
        AppendBytes(b, at, at + uint64_t(u.length), t);
      } else {
        const uint64_t index = t->bytes.size();
        const uint64_t shownAt = at + uint64_t(u.shownFrom);
        if (u.shownLength == 1)
          t->bytes.push_back(data[shownAt]);
        else
          t->bytes.insert(t->bytes.end(), data + shownAt, data + shownAt + u.shownLength);
        AppendUnits(at, 1, uint32_t(u.length), uint32_t(u.shownLength), index, t);
      }
      at += uint64_t(u.length);
    }
  }
  t->end = at;
}
}  // namespace shown
