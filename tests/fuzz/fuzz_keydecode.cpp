// Random terminal input through the key decoder: it must never read or write out of bounds, and
// every record it gives must be a key press the screens can take, a mouse report or one whole
// paste, and the reader's wait must always end in a flush that leaves nothing pending.
#include <cstdint>
#include <cstdlib>

#include "layer/posix/keydecode.h"

namespace {
void Check(const InputRecord* out, int n) {
  if (n < 0 || n > kKeyFeedMax) abort();
  for (int i = 0; i < n; ++i) {
    const InputRecord& r = out[i];
    if (r.kind == InputRecord::Paste) {
      // A paste is text only, kept whole or not at all, never empty when kept.
      if (r.scan != 0 || r.shift != 0 || r.paste < InputRecord::kPasted ||
          r.paste > InputRecord::kPasteOverlong || r.text.size() > kPasteKept ||
          (r.paste == InputRecord::kPasted) == r.text.empty())
        abort();
      continue;
    }
    if (r.kind == InputRecord::Mouse) {
      // A report the screens can place: a known action, a button, a cell on the screen's side.
      if (r.mouse < Mouse::Press || r.mouse > Mouse::WheelDown || r.button > Mouse::Right ||
          r.row < 0 || r.col < 0 || r.scan != 0 || (r.shift & ~0x000D) != 0 || !r.text.empty())
        abort();
      continue;
    }
    if (r.kind != InputRecord::Key || !r.down || r.scan == 0 || (r.shift & ~0x000D) != 0) abort();
    if (r.paste != InputRecord::kTyped || !r.text.empty()) abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KeyDecoder dec;
  KeyDecoderInit(&dec);
  // The first byte picks the set-up: Backspace as ^H, a terminfo string, how often time runs out,
  // whether the input starts inside a paste (random bytes seldom make its marker).
  uint8_t setup = data[0];
  dec.ctrlHIsBackspace = setup & 1;
  dec.legacyMouse = size & 1;  // ESC [ M and three bytes is a mouse report
  if (setup & 2) KeyDecoderAddSequence(&dec, "\x1b[[Z", 0x58, 0, 0);
  if (setup & 4) KeyDecoderAddSequence(&dec, "\x1bOw", 0x47, '7', 0);
  size_t flushEvery = ((setup >> 4) & 7) + 1;
  InputRecord out[kKeyFeedMax];
  if (setup & 0x80)
    for (const char* c = "\x1b[200~"; *c; ++c) Check(out, KeyDecoderFeed(&dec, uint8_t(*c), out));
  for (size_t i = 1; i < size; ++i) {
    Check(out, KeyDecoderFeed(&dec, data[i], out));
    if (setup & 8 && i % flushEvery == 0) {
      // A quiet the reader waits for only while something is pending.
      if ((KeyDecoderQuietMs(&dec, 50) >= 0) != KeyDecoderPending(&dec)) abort();
      Check(out, KeyDecoderFlush(&dec, out));
    }
  }
  Check(out, KeyDecoderFlush(&dec, out));
  if (KeyDecoderPending(&dec)) abort();
  return 0;
}
