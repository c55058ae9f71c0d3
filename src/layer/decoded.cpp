// Compressed files read as their text through checkpoints (see layer/decoded.h). One pass
// decodes the stream from its start and notes checkpoints about every kSpan bytes of text; reads
// take a decoder (a cursor) that stands at or before their offset, or start one at the nearest
// checkpoint, and leave it where they stopped, so that reads in order decode every byte once.
// The compressed file is read through the back-end's positioned reads only (never its position,
// which a Win32 positioned read moves). A build takes the formats whose libraries it has: gzip
// always, bzip2, xz and zstd where VANTREX_BZIP2, VANTREX_XZ and VANTREX_ZSTD say so.
#include "layer/decoded.h"

#include <zlib.h>
#ifdef VANTREX_BZIP2
#include <bzlib.h>
#endif
#ifdef VANTREX_XZ
#include <lzma.h>
#endif
#ifdef VANTREX_ZSTD
// The frame header's parse (for a file's frames, walked to decode them apart): exported by
// Debian's shared library too.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "layer/crew.h"
#include "layer/decoded_text.h"

namespace {
enum class Format { Gzip, Bzip2, Xz, Zstd };
const char* const kFormatNames[] = {"gzip", "bzip2", "xz", "zstd"};
#ifdef VANTREX_BZIP2
constexpr bool kHaveBzip2 = true;
#else
constexpr bool kHaveBzip2 = false;
#endif
#ifdef VANTREX_XZ
constexpr bool kHaveXz = true;
#else
constexpr bool kHaveXz = false;
#endif
#ifdef VANTREX_ZSTD
constexpr bool kHaveZstd = true;
#else
constexpr bool kHaveZstd = false;
#endif
const bool kBuilt[] = {true, kHaveBzip2, kHaveXz, kHaveZstd};

bool FormatOf(const uint8_t* b, size_t n, Format* f) {
  if (n >= 3 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 8) return *f = Format::Gzip, true;
  if (n >= 4 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h' && b[3] >= '1' && b[3] <= '9')
    return *f = Format::Bzip2, true;
  if (n >= 6 && memcmp(b,
                       "\xFD"
                       "7zXZ\0",
                       6) == 0)
    return *f = Format::Xz, true;
  if (n >= 4 && b[0] == 0x28 && b[1] == 0xB5 && b[2] == 0x2F && b[3] == 0xFD)
    return *f = Format::Zstd, true;
  return false;
}

// A zstd skippable frame (pzstd's frame sizes, another tool's data): 16 magic numbers, then its
// length. The decoder passes over it.
bool Skippable(const uint8_t* b, size_t n) {
  return n >= 4 && (b[0] & 0xF0) == 0x50 && b[1] == 0x2A && b[2] == 0x4D && b[3] == 0x18;
}

uint64_t SkippableLength(const uint8_t* b) {
  return 8 + (uint64_t(b[4]) | uint64_t(b[5]) << 8 | uint64_t(b[6]) << 16 | uint64_t(b[7]) << 24);
}

constexpr uint64_t kSpan = uint64_t(4) << 20;  // text between checkpoints
constexpr uint32_t kWindow = 32768;            // deflate's history
constexpr size_t kInChunk = size_t(1) << 16;
constexpr int kCursors = 12;
constexpr uint32_t kTail = 65536;
// The text the pass gave last stays in memory, so that the view's reads close behind it (the
// count of a text still growing, the last page) copy it instead of decoding it a second time.
constexpr size_t kRecentBlock = size_t(1) << 20;
constexpr size_t kRecentBytes = 16 * kRecentBlock;
// The text's first bytes stay too: the first page is drawn again and again while the count goes.
constexpr size_t kHeadBytes = size_t(1) << 18;

// A place the decoding can start from: the compressed offset of the next whole byte, for gzip the
// bits of the byte before it still to be taken and the window before it (compressed); `fresh`
// when a new stream or member starts there (no state before it is needed).
struct Checkpoint {
  uint64_t in, out;
  int bits;
  bool fresh;
  std::vector<uint8_t> window;  // deflate's 32 KiB history, compressed
  uint32_t windowLength;
  int block = -1;  // xz: the block of the file's index that starts here
};

#ifdef VANTREX_XZ
// An xz block as the file's index gives it: its header's offset, its text's, its check.
struct XzBlock {
  uint64_t in, out, size;
  lzma_check check;
};
#endif

struct Cursor {
  Format format;
  bool open = false, busy = false, ended = false, raw = false;
  int failure = 0;
  uint64_t in = 0;   // next compressed byte to read into the buffer
  uint64_t out = 0;  // text offset of the next byte the decoder gives
  uint64_t used = 0;
  uint8_t input[kInChunk];
  uint8_t scratch[kInChunk];  // text decoded on the way to a read's offset, dropped
  // The last bytes it gave, before out: a read that starts a little before where the last one
  // ended (with the byte before it, with a match's length again) goes on without a restart.
  uint8_t tail[kTail];
  uint32_t tailLength = 0;
  z_stream z{};
#ifdef VANTREX_BZIP2
  bz_stream bz{};
#endif
#ifdef VANTREX_XZ
  lzma_stream xz = LZMA_STREAM_INIT;
  lzma_block xzBlock{};  // the block decoder reads and writes it until the block's end
#endif
#ifdef VANTREX_ZSTD
  ZSTD_DCtx* zstd = nullptr;
#endif
  size_t inLeft = 0;  // bytes of input not yet taken
  // A new stream (member, frame) started at compressed offset streamIn, text offset streamOut:
  // a place to start afresh from, for the pass to keep.
  bool newStream = false;
  uint64_t streamIn = 0, streamOut = 0;
  int block = -1;       // xz: decoding this block of the index alone, and the next ones after it
  bool single = false;  // a helper's cursor: ends with its block or frame
  const uint8_t* inNext = nullptr;
};
}  // namespace

struct DecodedText {
  Format format;
  FileHandle packed = nullptr;
  uint64_t packedSize = 0;
  std::atomic<int> refs{1};
  std::atomic<uint64_t> size{0};  // the pass's text so far; its bytes are in recent from below
  std::atomic<bool> done{false}, stop{false};
  bool broken = false;
  uint64_t brokeAt = 0;
  std::mutex mu;  // the checkpoints and the cursors' busy flags
  std::vector<Checkpoint> points;
#ifdef VANTREX_XZ
  std::vector<XzBlock> xzBlocks;  // more than one: the checkpoints are their starts
#endif
  uint64_t pointBytes = 0;
  Cursor* cursors[kCursors] = {};
  uint64_t clock = 0;
  std::thread pass;
  // A ring of kRecentBytes: text offset x at x % kRecentBytes, valid from recentFloor to size.
  // The pass raises the floor under recentMu before it writes over a block; readers copy under it.
  std::unique_ptr<uint8_t[]> recent;
  std::mutex recentMu;
  uint64_t recentFloor = 0;
  // The end of the last read from the ring. A reader that goes on in order in the ring (the
  // count of the growing text) holds the pass back a little before its next bytes leave the
  // ring, as a pipe holds its writer; one that has stopped there (idle) does not.
  uint64_t readEnd = 0, idleAt = UINT64_MAX;
  std::condition_variable readMoved;
  uint8_t head[kHeadBytes];  // the text's first bytes, up to size
};

namespace {
std::mutex registryMu;
std::vector<DecodedText*> registry;
std::atomic<void (*)()> arrival{nullptr};

void EndCodec(Cursor& c) {
  if (!c.open) return;
  switch (c.format) {
    case Format::Gzip:
      inflateEnd(&c.z);
      break;
    case Format::Bzip2:
#ifdef VANTREX_BZIP2
      BZ2_bzDecompressEnd(&c.bz);
#endif
      break;
    case Format::Xz:
#ifdef VANTREX_XZ
      lzma_end(&c.xz);
#endif
      break;
    case Format::Zstd:
      break;
  }
  c.open = false;
}

void FreeCursor(Cursor* c) {
  EndCodec(*c);
#ifdef VANTREX_ZSTD
  if (c->zstd) ZSTD_freeDCtx(c->zstd);
#endif
  delete c;
}

bool Refill(DecodedText& t, Cursor& c) {
  uint32_t got = 0;
  if (c.in >= t.packedSize || DosReadAt(t.packed, c.in, c.input, kInChunk, &got) != 0 || !got)
    return false;
  c.in += got;
  c.inNext = c.input;
  c.inLeft = got;
  return true;
}

// The compressed offset of the next byte the codec has not taken.
uint64_t Consumed(const Cursor& c) {
  return c.in - c.inLeft;
}

// Starts a new stream (member, frame) of the codec at compressed offset at.
bool StartStream(Cursor& c, uint64_t at, bool keepCodec) {
  c.in = at;
  c.inLeft = 0;
  c.inNext = c.input;
  switch (c.format) {
    case Format::Gzip:
      c.raw = false;
      if (keepCodec && c.open) return inflateReset2(&c.z, 15 + 16) == Z_OK;
      EndCodec(c);
      c.z = z_stream{};
      if (inflateInit2(&c.z, 15 + 16) != Z_OK) return false;
      break;
    case Format::Bzip2:
#ifdef VANTREX_BZIP2
      EndCodec(c);
      c.bz = bz_stream{};
      if (BZ2_bzDecompressInit(&c.bz, 0, 0) != BZ_OK) return false;
      break;
#else
      return false;
#endif
    case Format::Xz:
#ifdef VANTREX_XZ
      EndCodec(c);
      c.xz = LZMA_STREAM_INIT;
      if (lzma_stream_decoder(&c.xz, UINT64_MAX, 0) != LZMA_OK) return false;
      break;
#else
      return false;
#endif
    case Format::Zstd:
#ifdef VANTREX_ZSTD
      if (!c.zstd) c.zstd = ZSTD_createDCtx();
      if (!c.zstd) return false;
      ZSTD_DCtx_reset(c.zstd, ZSTD_reset_session_only);
      break;
#else
      return false;
#endif
  }
  c.open = true;
  return true;
}

#ifdef VANTREX_XZ
// Starts cursor c at block k of the xz index: its header read, a block decoder made for it.
bool StartXzBlock(DecodedText& t, Cursor& c, int k) {
  const XzBlock& b = t.xzBlocks[size_t(k)];
  uint8_t header[LZMA_BLOCK_HEADER_SIZE_MAX];
  uint32_t got = 0;
  if (DosReadAt(t.packed, b.in, header, 1, &got) != 0 || got != 1 || header[0] == 0) return false;
  EndCodec(c);
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  c.xzBlock = lzma_block{};
  lzma_block& block = c.xzBlock;
  block.version = 1;
  block.check = b.check;
  block.filters = filters;
  block.header_size = lzma_block_header_size_decode(header[0]);
  if (DosReadAt(t.packed, b.in, header, block.header_size, &got) != 0 || got != block.header_size ||
      lzma_block_header_decode(&block, nullptr, header) != LZMA_OK)
    return false;
  c.xz = LZMA_STREAM_INIT;
  const bool made = lzma_block_decoder(&c.xz, &block) == LZMA_OK;
  for (int i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i) free(filters[i].options);
  block.filters = nullptr;
  if (!made) return false;
  c.open = true;
  c.block = k;
  c.in = b.in + block.header_size;
  c.inLeft = 0;
  c.out = b.out;
  return true;
}

// The blocks of an xz file from the index at its end (of every stream in it); false when it
// has fewer than two.
bool LoadXzIndex(DecodedText& t) {
  lzma_stream s = LZMA_STREAM_INIT;
  lzma_index* index = nullptr;
  if (lzma_file_info_decoder(&s, &index, UINT64_MAX, t.packedSize) != LZMA_OK) return false;
  std::vector<uint8_t> buffer(kInChunk);
  uint64_t at = 0;
  lzma_ret rc = LZMA_OK;
  for (;;) {
    if (s.avail_in == 0) {
      uint32_t got = 0;
      if (DosReadAt(t.packed, at, buffer.data(), kInChunk, &got) != 0) break;
      s.next_in = buffer.data();
      s.avail_in = got;
      at += got;
    }
    rc = lzma_code(&s, LZMA_RUN);
    if (rc == LZMA_SEEK_NEEDED) {
      at = s.seek_pos;
      s.avail_in = 0;
      continue;
    }
    if (rc != LZMA_OK) break;
  }
  lzma_end(&s);
  if (rc != LZMA_STREAM_END) return false;
  lzma_index_iter it;
  lzma_index_iter_init(&it, index);
  while (!lzma_index_iter_next(&it, LZMA_INDEX_ITER_NONEMPTY_BLOCK))
    t.xzBlocks.push_back(XzBlock{it.block.compressed_file_offset, it.block.uncompressed_file_offset,
                                 it.block.uncompressed_size, it.stream.flags->check});
  lzma_index_end(index, nullptr);
  if (t.xzBlocks.size() < 2) t.xzBlocks.clear();
  return !t.xzBlocks.empty();
}
#endif

// After a stream's end: the next one when the file goes on with the format's magic bytes (xz's
// stream padding of zero bytes skipped), else the text's end.
void NextStream(DecodedText& t, Cursor& c) {
  uint64_t at = Consumed(c);
  uint8_t head[8] = {};
  uint32_t got = 0;
  for (;;) {
    if (DosReadAt(t.packed, at, head, sizeof head, &got) != 0) got = 0;
    if (c.format == Format::Xz && got >= 4 && memcmp(head, "\0\0\0\0", 4) == 0) {
      at += 4;
      continue;
    }
    break;
  }
  Format f = Format::Zstd;
  const bool known = (c.format == Format::Zstd && Skippable(head, got)) || FormatOf(head, got, &f);
  if (!known || f != c.format || !StartStream(c, at, true)) {
    c.ended = true;
    return;
  }
  c.newStream = true;
  c.streamIn = at;
}

// Decodes up to want bytes into out (null: the bytes are dropped into scratch by the caller).
// Returns the bytes given; 0 with c.ended at the text's end or c.failure set.
size_t Decode(DecodedText& t, Cursor& c, uint8_t* out, size_t want, bool blocks) {
  while (!c.ended && !c.failure) {
    // Past the file's last byte the codec may still hold text to give; when it gives none, the
    // file ends inside a stream: the data is cut.
    const bool starved = c.inLeft == 0 && !Refill(t, c);
    size_t given = 0;
    switch (c.format) {
      case Format::Gzip: {
        c.z.next_in = const_cast<uint8_t*>(c.inNext);
        c.z.avail_in = uInt(c.inLeft);
        c.z.next_out = out;
        c.z.avail_out = uInt(want);
        int rc = inflate(&c.z, blocks ? Z_BLOCK : Z_NO_FLUSH);
        given = want - c.z.avail_out;
        c.inNext = c.z.next_in;
        c.inLeft = c.z.avail_in;
        if (rc == Z_STREAM_END) {
          if (c.raw) {
            // A raw start leaves the member's trailer (CRC and length) to skip here.
            const uint64_t after = Consumed(c) + 8;
            c.in = after;
            c.inLeft = 0;
          }
          NextStream(t, c);
        } else if (rc == Z_BUF_ERROR && c.z.avail_in == 0) {
          // wants more input
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
          c.failure = 1;
        }
        break;
      }
#ifdef VANTREX_BZIP2
      case Format::Bzip2: {
        c.bz.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(c.inNext));
        c.bz.avail_in = unsigned(c.inLeft);
        c.bz.next_out = reinterpret_cast<char*>(out);
        c.bz.avail_out = unsigned(want);
        int rc = BZ2_bzDecompress(&c.bz);
        given = want - c.bz.avail_out;
        c.inNext = reinterpret_cast<uint8_t*>(c.bz.next_in);
        c.inLeft = c.bz.avail_in;
        if (rc == BZ_STREAM_END)
          NextStream(t, c);
        else if (rc != BZ_OK)
          c.failure = 1;
        break;
      }
#endif
#ifdef VANTREX_XZ
      case Format::Xz: {
        c.xz.next_in = c.inNext;
        c.xz.avail_in = c.inLeft;
        c.xz.next_out = out;
        c.xz.avail_out = want;
        lzma_ret rc = lzma_code(&c.xz, LZMA_RUN);
        given = want - c.xz.avail_out;
        c.inNext = c.xz.next_in;
        c.inLeft = c.xz.avail_in;
        if (rc == LZMA_STREAM_END && c.block >= 0) {
          // A block ends: the index names the next one, in this stream or the next.
          if (c.single || size_t(c.block + 1) >= t.xzBlocks.size())
            c.ended = true;
          else if (StartXzBlock(t, c, c.block + 1))
            c.out -= given;  // the bytes given are the old block's, added below
          else
            c.failure = 1;
        } else if (rc == LZMA_STREAM_END)
          NextStream(t, c);
        else if (rc != LZMA_OK && rc != LZMA_BUF_ERROR)
          c.failure = 1;
        break;
      }
#endif
#ifdef VANTREX_ZSTD
      case Format::Zstd: {
        ZSTD_inBuffer in{c.inNext, c.inLeft, 0};
        ZSTD_outBuffer o{out, want, 0};
        size_t rc = ZSTD_decompressStream(c.zstd, &o, &in);
        given = o.pos;
        c.inNext += in.pos;
        c.inLeft -= in.pos;
        if (ZSTD_isError(rc))
          c.failure = 1;
        else if (rc == 0 && c.single)
          c.ended = true;
        else if (rc == 0)
          NextStream(t, c);
        break;
      }
#endif
      default:  // a format this build leaves out never gets a cursor
        c.failure = 1;
        break;
    }
    c.out += given;
    if (c.newStream && c.streamIn == c.in - c.inLeft) c.streamOut = c.out;
    if (given) return given;
    if (starved && !c.ended) c.failure = 1;
    if (blocks && c.format == Format::Gzip && (c.z.data_type & 128)) return 0;
  }
  return 0;
}

std::vector<uint8_t> Pack(const uint8_t* bytes, uint32_t length) {
  uLongf packed = compressBound(length);
  std::vector<uint8_t> out(packed);
  if (compress2(out.data(), &packed, bytes, length, 1) != Z_OK) return {};
  out.resize(packed);
  return out;
}

// Puts cursor c at checkpoint p, ready to give the text from p.out on.
bool StartAt(DecodedText& t, Cursor& c, const Checkpoint& p) {
  c.ended = false;
  c.failure = 0;
  c.out = p.out;
  c.block = -1;
#ifdef VANTREX_XZ
  if (p.block >= 0) return StartXzBlock(t, c, p.block);
#endif
  if (p.fresh || t.format != Format::Gzip) return StartStream(c, p.in, false);
  EndCodec(c);
  c.z = z_stream{};
  if (inflateInit2(&c.z, -15) != Z_OK) return false;
  c.open = true;
  c.raw = true;
  c.in = p.in;
  c.inLeft = 0;
  if (p.bits) {
    uint8_t byte = 0;
    uint32_t got = 0;
    if (DosReadAt(t.packed, p.in - 1, &byte, 1, &got) != 0 || got != 1) return false;
    inflatePrime(&c.z, p.bits, byte >> (8 - p.bits));
  }
  std::vector<uint8_t> window(kWindow);
  uLongf length = kWindow;
  if (p.windowLength &&
      (uncompress(window.data(), &length, p.window.data(), p.window.size()) != Z_OK ||
       inflateSetDictionary(&c.z, window.data(), uInt(length)) != Z_OK))
    return false;
  return true;
}

// An xz file's checkpoints are the blocks of its index, made before the pass.
bool BlockPoints(const DecodedText& t) {
#ifdef VANTREX_XZ
  return !t.xzBlocks.empty();
#else
  (void)t;
  return false;
#endif
}

void Notify() {
  if (void (*f)() = arrival.load()) f();
}

// Makes the ring's block that holds text offset at writable: the text it held leaves the ring.
void Claim(DecodedText& t, uint64_t at) {
  const uint64_t start = at - at % kRecentBlock;
  if (start + kRecentBlock <= kRecentBytes) return;
  const uint64_t floor = start + kRecentBlock - kRecentBytes;
  std::unique_lock<std::mutex> hold(t.recentMu);
  auto behind = [&] {
    // A block is kept behind the read: the next read may start a little before its end.
    return floor + kRecentBlock > t.readEnd && t.readEnd >= t.recentFloor &&
           t.readEnd != t.idleAt && !t.stop;
  };
  if (behind()) {
    hold.unlock();
    Notify();  // the reader may not have heard of the last bytes
    hold.lock();
  }
  while (behind()) {
    const uint64_t was = t.readEnd;
    if (!t.readMoved.wait_for(hold, std::chrono::milliseconds(20),
                              [&] { return t.readEnd != was || t.stop; }))
      t.idleAt = t.readEnd;
  }
  t.recentFloor = std::max(t.recentFloor, floor);
}

void CopyRecent(const DecodedText& t, uint64_t from, uint8_t* to, size_t n) {
  while (n) {
    const size_t at = size_t(from % kRecentBytes);
    const size_t run = std::min(n, kRecentBytes - at);
    memcpy(to, t.recent.get() + at, run);
    to += run;
    from += run;
    n -= run;
  }
}

struct PassState {
  uint64_t lastPoint = 0, lastNotice = 0;
};

void Grown(DecodedText& t, PassState& s, uint64_t out) {
  const uint64_t was = t.size.load(std::memory_order_relaxed);
  if (was < kHeadBytes && out > was)
    CopyRecent(t, was, t.head + was, size_t(std::min<uint64_t>(out, kHeadBytes) - was));
  t.size = out;
  if (out - s.lastNotice >= (uint64_t(1) << 20)) {
    s.lastNotice = out;
    Notify();
  }
}

// Every format starts afresh at a new stream, member or frame (gzip needs no window).
void FreshPoint(DecodedText& t, PassState& s, uint64_t in, uint64_t out) {
  if (out - s.lastPoint < kSpan || BlockPoints(t)) return;
  std::lock_guard<std::mutex> hold(t.mu);
  t.points.push_back(Checkpoint{in, out, 0, true, {}, 0});
  t.pointBytes += sizeof(Checkpoint);
  s.lastPoint = out;
}

// Decodes on the pass's thread from compressed offset in (a stream's or frame's start, text
// offset out) to the end, straight into the ring.
void PassInOrder(DecodedText& t, Cursor& c, PassState& s, uint64_t in, uint64_t out) {
  if (!StartStream(c, in, false)) c.failure = 1;
  c.out = out;
  const bool gzip = t.format == Format::Gzip;
  uint64_t claimed = 0;  // the ring may be written below this offset
  while (!c.ended && !c.failure && !t.stop) {
    if (c.out >= claimed) {
      Claim(t, c.out);
      claimed = c.out - c.out % kRecentBlock + kRecentBlock;
    }
    Decode(t, c, t.recent.get() + c.out % kRecentBytes, size_t(claimed - c.out), gzip);
    if (c.newStream) {
      c.newStream = false;
      FreshPoint(t, s, c.streamIn, c.streamOut);
    }
    // gzip: at a deflate block's end (not the last block's); the others at the start of a new
    // stream or frame, where a decoder starts afresh.
    if (gzip && c.out - s.lastPoint >= kSpan && !c.ended && !c.failure && (c.z.data_type & 128) &&
        !(c.z.data_type & 64)) {
      Checkpoint p{Consumed(c), c.out, c.z.data_type & 7, false, {}, 0};
      const uint32_t have = uint32_t(std::min<uint64_t>(c.out, kWindow));
      uint8_t flat[kWindow];
      CopyRecent(t, c.out - have, flat, have);
      p.window = Pack(flat, have);
      p.windowLength = have;
      if (!p.window.empty() || have == 0) {
        std::lock_guard<std::mutex> hold(t.mu);
        t.pointBytes += p.window.size() + sizeof p;
        t.points.push_back(std::move(p));
        s.lastPoint = c.out;
      }
    }
    Grown(t, s, c.out);
  }
  if (c.failure) {
    t.broken = true;
    t.brokeAt = Consumed(c);
  }
  t.size = c.out;
}

// A part of the file that decodes alone: an xz block of the index, a zstd frame. Its text's size
// where the file says it (size, else kUnknown).
constexpr uint64_t kUnknown = UINT64_MAX;
constexpr uint64_t kUnitMost = uint64_t(64) << 20;  // the most text a helper holds for its part
struct Unit {
  uint64_t in, size;
  int block;  // xz: the block of the index; -1 for a zstd frame
};

// The frames of a zstd file, walked by their block headers (each says its compressed length)
// from the start up to the first bytes that are not a frame; skippable frames give no text.
// False for fewer than two frames with text, and at a frame too large for a helper to hold,
// found as soon as it is seen (its size, or its blocks): the walk of a large single frame would
// only delay the pass.
#ifdef VANTREX_ZSTD
bool ZstdFrames(DecodedText& t, std::vector<Unit>* units) {
  uint64_t at = 0;
  while (at < t.packedSize) {
    uint8_t h[ZSTD_FRAMEHEADERSIZE_MAX];
    uint32_t got = 0;
    if (DosReadAt(t.packed, at, h, sizeof h, &got) != 0 || got < 8) break;
    if (Skippable(h, got)) {
      at += SkippableLength(h);
      continue;
    }
    if (!(h[0] == 0x28 && h[1] == 0xB5 && h[2] == 0x2F && h[3] == 0xFD)) break;
    ZSTD_frameHeader fh;
    if (ZSTD_getFrameHeader(&fh, h, got) != 0) {
      // A frame's magic with a header that makes no sense: its helper finds it broken.
      units->push_back(Unit{at, kUnknown, -1});
      break;
    }
    units->push_back(Unit{
        at,
        fh.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN ? kUnknown : uint64_t(fh.frameContentSize),
        -1});
    if (units->back().size != kUnknown && units->back().size > kUnitMost) return false;
    // A frame whose blocks cannot be walked is its helper's to find broken; nothing after it.
    uint64_t pos = at + fh.headerSize;
    bool last = false;
    for (uint64_t blocks = 0; !last; ++blocks) {
      if (blocks == kUnitMost / ZSTD_BLOCKSIZE_MAX) return false;
      uint8_t b[3];
      if (DosReadAt(t.packed, pos, b, 3, &got) != 0 || got != 3) return units->size() > 1;
      const uint32_t bh = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
      const uint32_t type = (bh >> 1) & 3;
      if (type == 3) return units->size() > 1;
      last = bh & 1;
      pos += 3 + (type == 1 ? 1 : bh >> 3);
    }
    at = pos + (fh.checksumFlag ? 4 : 0);
  }
  return units->size() > 1;
}
#endif

// The parts the pass hands to helpers: the xz index's blocks, a zstd file's frames; none (the
// pass decodes alone) for a file of one part or with a part too large to hold.
std::vector<Unit> UnitsOf([[maybe_unused]] DecodedText& t) {
  std::vector<Unit> units;
#ifdef VANTREX_XZ
  if (t.format == Format::Xz)
    for (size_t k = 0; k < t.xzBlocks.size(); ++k)
      units.push_back(Unit{t.xzBlocks[k].in, t.xzBlocks[k].size, int(k)});
#endif
#ifdef VANTREX_ZSTD
  if (t.format == Format::Zstd && !ZstdFrames(t, &units)) units.clear();
#endif
  for (const Unit& u : units)
    if (u.size != kUnknown && u.size > kUnitMost) return {};
  return units;
}

// A helper's decoded part, handed to the pass in file order.
struct UnitSlot {
  uint8_t* text = nullptr;  // malloc'd, capacity bytes, kept for the next part
  size_t capacity = 0, length = 0;
  bool failed = false;    // the data broke at brokeAt: length bytes were good before it
  bool tooLarge = false;  // a frame of unknown size outgrew kUnitMost: decoded in order instead
  uint64_t brokeAt = 0;
};

// The parts in flight are few (each may hold tens of MiB): helpers run at most kUnitsAhead
// parts ahead of the one the pass takes, and their slots come from a pool of that many.
constexpr int kUnitHelpers = 4;
constexpr uint64_t kUnitsAhead = kUnitHelpers + 1;

struct UnitWork {
  DecodedText* t = nullptr;
  const std::vector<Unit>* units = nullptr;
  std::atomic<bool> quit{false};           // the pass takes no more parts
  Cursor* cursors[kMostCrewHelpers] = {};  // a helper's own, made with its first part
  std::mutex poolMu;
  std::vector<UnitSlot*> pool;  // slots free for a part
  std::vector<UnitSlot*> made;  // every slot, free or not
  UnitSlot* ring[kCrewRing] = {};
  BlockCrew crew;
};

bool Reserve(UnitSlot& slot, size_t want) {
  if (want <= slot.capacity) return true;
  auto* grown = static_cast<uint8_t*>(realloc(slot.text, want));
  if (!grown) return false;
  slot.text = grown;
  slot.capacity = want;
  return true;
}

void DecodeUnit(UnitWork& w, Cursor& c, const Unit& u, UnitSlot& slot) {
  DecodedText& t = *w.t;
  slot.length = 0;
  slot.failed = slot.tooLarge = false;
  c.ended = false;
  c.failure = 0;
  c.single = true;
  c.block = -1;
  c.out = 0;
  c.tailLength = 0;
#ifdef VANTREX_XZ
  const bool started = u.block >= 0 ? StartXzBlock(t, c, u.block) : StartStream(c, u.in, false);
#else
  const bool started = StartStream(c, u.in, false);  // xz blocks are parts only where xz is built
#endif
  if (!started) {
    slot.failed = true;
    slot.brokeAt = u.in;
    return;
  }
  // One byte more than the index says, to find a part longer than it.
  const size_t most = u.size == kUnknown ? size_t(kUnitMost) : size_t(u.size) + 1;
  while (!c.ended && !c.failure && !t.stop && !w.quit) {
    const size_t want = u.size == kUnknown
                            ? std::min(most, std::max(slot.capacity * 2, slot.length + kSpan))
                            : most;
    if (slot.capacity - slot.length < kInChunk && !Reserve(slot, want)) {
      c.failure = 1;
      break;
    }
    const size_t room = std::min(slot.capacity, most) - slot.length;
    if (room == 0) {
      if (u.size == kUnknown) slot.tooLarge = true;
      c.failure = u.size != kUnknown;
      break;
    }
    slot.length += Decode(t, c, slot.text + slot.length, std::min(room, kRecentBlock), false);
  }
  if (slot.tooLarge) return;
  if (c.failure || (c.ended && u.size != kUnknown && slot.length != u.size)) {
    slot.failed = true;
    slot.brokeAt = c.failure ? Consumed(c) : u.in;
  }
}

// Part k, as helper h of the crew (or the pass itself when no helper started).
BlockEnd DecodeUnitAt(void* context, uint64_t k, int h, void* result) {
  UnitWork& w = *static_cast<UnitWork*>(context);
  if (w.t->stop || w.quit) return BlockEnd::kStopped;
  UnitSlot* slot = nullptr;
  {
    std::lock_guard<std::mutex> hold(w.poolMu);
    if (!w.pool.empty()) {
      slot = w.pool.back();
      w.pool.pop_back();
    }
  }
  if (!slot && (slot = new (std::nothrow) UnitSlot)) {
    std::lock_guard<std::mutex> hold(w.poolMu);
    w.made.push_back(slot);
  }
  Cursor*& c = w.cursors[h];
  if (!c && (c = new (std::nothrow) Cursor)) c->format = w.t->format;
  if (!slot) return BlockEnd::kStopped;
  *static_cast<UnitSlot**>(result) = slot;
  if (c) {
    DecodeUnit(w, *c, (*w.units)[k], *slot);
  } else {
    slot->length = 0;
    slot->failed = true;
    slot->brokeAt = (*w.units)[k].in;
  }
  if (w.t->stop) return BlockEnd::kStopped;
  return slot->failed || slot->tooLarge ? BlockEnd::kLast : BlockEnd::kMore;
}

// Decodes the parts on the crew's helpers, several at once, and puts their text into the ring
// in file order: the text is then done (whole, broken, or stopped), but for a part too large to
// hold: *rest is then that part, from which the pass goes on alone.
void PassByUnits(DecodedText& t, PassState& s, const std::vector<Unit>& units, size_t* rest,
                 uint64_t* out) {
  UnitWork w;
  w.t = &t;
  w.units = &units;
  for (uint64_t i = 0; i < kUnitsAhead; ++i)
    if (UnitSlot* slot = new (std::nothrow) UnitSlot) {
      w.pool.push_back(slot);
      w.made.push_back(slot);
    }
  // One helper is worth it too: the pass puts the text in the ring while it decodes.
  // The ring holds pointers to the slots, sized by its element.
  // NOLINTNEXTLINE(bugprone-sizeof-expression)
  w.crew.Start(units.size(), kUnitHelpers, DecodeUnitAt, &w, w.ring, sizeof(UnitSlot*), false,
               kUnitsAhead);
  *rest = units.size();
  *out = 0;
  for (size_t k = 0; k < units.size() && !t.stop; ++k) {
    auto* taken = static_cast<UnitSlot**>(w.crew.Take(k));
    if (!taken) {
      *rest = k;  // no memory for the part: the pass goes on alone from it (or was told to stop)
      break;
    }
    UnitSlot* slot = *taken;
    if (slot->tooLarge) {
      *rest = k;
    } else {
      if (units[k].block < 0) FreshPoint(t, s, units[k].in, *out);
      for (size_t i = 0; i < slot->length;) {
        Claim(t, *out);
        const size_t run = std::min(slot->length - i, size_t(kRecentBlock - *out % kRecentBlock));
        memcpy(t.recent.get() + *out % kRecentBytes, slot->text + i, run);
        i += run;
        *out += run;
        Grown(t, s, *out);
      }
      if (slot->failed) {
        t.broken = true;
        t.brokeAt = slot->brokeAt;
      }
    }
    const bool last = slot->failed || slot->tooLarge;
    {
      std::lock_guard<std::mutex> hold(w.poolMu);
      w.pool.push_back(slot);
    }
    if (last) break;
  }
  w.quit = true;
  w.crew.Stop();
  for (UnitSlot* slot : w.made) {
    free(slot->text);
    delete slot;
  }
  for (Cursor* c : w.cursors)
    if (c) FreeCursor(c);
  t.size = *out;
}

// The one pass from the start: the text's size as it grows, its last bytes in the ring, and the
// checkpoints.
void Pass(DecodedText* t) {
  Cursor* c = new (std::nothrow) Cursor;
  if (!c) {
    t->broken = true;
    t->done = true;
    Notify();
    ReleaseDecoded(t);
    return;
  }
  c->format = t->format;
  PassState s;
  const std::vector<Unit> units = UnitsOf(*t);
  size_t rest = 0;
  uint64_t out = 0;
  if (units.empty()) {
    PassInOrder(*t, *c, s, 0, 0);
  } else {
    PassByUnits(*t, s, units, &rest, &out);
    if (rest < units.size() && !t->stop) PassInOrder(*t, *c, s, units[rest].in, out);
  }
  FreeCursor(c);
  t->done = true;
  Notify();
  ReleaseDecoded(t);
}

// The cursor a read at offset goes on with: a free one that stands between the nearest
// checkpoint before offset and offset, else one started at that checkpoint (start, restart).
Cursor* TakeCursor(DecodedText& t, uint64_t offset, Checkpoint* start, bool* restart) {
  std::lock_guard<std::mutex> hold(t.mu);
  // The checkpoint nearest before offset.
  const Checkpoint* best = &t.points[0];
  size_t lo = 0, hi = t.points.size();
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (t.points[mid].out <= offset)
      lo = mid;
    else
      hi = mid;
  }
  best = &t.points[lo];
  // A free cursor that stands between the checkpoint and the offset goes on from there.
  Cursor* pick = nullptr;
  int freeSlot = -1, oldest = -1;
  // An xz decoder holds its whole dictionary (8 MiB at the default level): fewer of them, but
  // one for each of the search's helpers and the view's reads.
  const int most = t.format == Format::Xz ? 6 : kCursors;
  for (int i = 0; i < most; ++i) {
    Cursor* c = t.cursors[i];
    if (!c) {
      if (freeSlot < 0) freeSlot = i;
      continue;
    }
    if (c->busy) continue;
    if (c->open && !c->failure && c->out - c->tailLength <= offset && c->out >= best->out &&
        (!pick || c->out > pick->out))
      pick = c;
    if (oldest < 0 || c->used < t.cursors[oldest]->used) oldest = i;
  }
  *restart = false;
  if (!pick) {
    if (freeSlot >= 0) {
      pick = new (std::nothrow) Cursor;
      if (!pick) return nullptr;
      pick->format = t.format;
      t.cursors[freeSlot] = pick;
    } else if (oldest >= 0) {
      pick = t.cursors[oldest];
    } else {
      return nullptr;  // every cursor is busy: the caller decodes with its own
    }
    *restart = true;
    *start = *best;
  }
  pick->busy = true;
  pick->used = ++t.clock;
  return pick;
}

void GiveBack(DecodedText& t, Cursor* c) {
  std::lock_guard<std::mutex> hold(t.mu);
  c->busy = false;
}
}  // namespace

const char* CompressedFormat(const uint8_t* bytes, size_t length) {
  Format f;
  // Skippable frames first (pzstd's): the open looks past them for a frame.
  if (Skippable(bytes, length)) return "zstd";
  return FormatOf(bytes, length, &f) ? kFormatNames[int(f)] : nullptr;
}

int DosOpenDecoded(const char* path, FileHandle* handle) {
  *handle = nullptr;
  FileHandle packed = nullptr;
  if (int rc = DosOpen(path, &packed)) return rc;
  uint8_t head[8] = {};
  uint32_t got = 0;
  Format f;
  uint64_t size = 0;
  // Past the skippable frames a zstd file may start with (a few: another tool's data is not read
  // through).
  uint64_t at = 0;
  for (int skipped = 0; DosReadAt(packed, at, head, sizeof head, &got) == 0 && got == sizeof head &&
                        Skippable(head, got) && skipped < 16;
       ++skipped)
    at += SkippableLength(head);
  if (DosReadAt(packed, at, head, sizeof head, &got) != 0 || !FormatOf(head, got, &f) ||
      (at > 0 && f != Format::Zstd) || DosQueryFileSize(packed, &size) != 0) {
    CloseFile(packed);
    return 13;
  }
  if (!kBuilt[int(f)]) {
    CloseFile(packed);
    return 50;
  }
  // The same file open already: its pass and checkpoints serve this handle too.
  {
    std::lock_guard<std::mutex> hold(registryMu);
    for (DecodedText* t : registry) {
      int same = 0;
      if (!t->stop && SameFileAsPath(t->packed, path, &same) == 0 && same &&
          t->packedSize == size) {
        ++t->refs;
        CloseFile(packed);
        *handle = NewDecodedHandle(t);
        if (!*handle) {
          --t->refs;  // back to the holders it had: the registry's lock is held here
          return 8;
        }
        return 0;
      }
    }
  }
  DecodedText* t = new (std::nothrow) DecodedText;
  if (!t) {
    CloseFile(packed);
    return 8;
  }
  t->recent.reset(new (std::nothrow) uint8_t[kRecentBytes]);
  if (!t->recent) {
    CloseFile(packed);
    delete t;
    return 8;
  }
  t->format = f;
  t->packed = packed;
  t->packedSize = size;
  t->points.push_back(Checkpoint{0, 0, 0, true, {}, 0});
#ifdef VANTREX_XZ
  // An xz file's blocks are its checkpoints, from its index, before the pass.
  if (f == Format::Xz && LoadXzIndex(*t))
    for (size_t k = 0; k < t->xzBlocks.size(); ++k)
      if (t->xzBlocks[k].out > 0) {
        Checkpoint p{t->xzBlocks[k].in, t->xzBlocks[k].out, 0, true, {}, 0};
        p.block = int(k);
        t->pointBytes += sizeof p;
        t->points.push_back(std::move(p));
      }
#endif
  ++t->refs;  // the pass's own
  try {
    t->pass = std::thread(Pass, t);
    t->pass.detach();
  } catch (...) {
    CloseFile(packed);
    delete t;
    return 8;
  }
  {
    std::lock_guard<std::mutex> hold(registryMu);
    registry.push_back(t);
  }
  *handle = NewDecodedHandle(t);
  if (!*handle) {
    ReleaseDecoded(t);
    return 8;
  }
  return 0;
}

int DecodedReadAt(DecodedText* t, uint64_t offset, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  const uint64_t size = t->size.load();
  if (offset >= size) return 0;
  if (count > size - offset) count = uint32_t(size - offset);
  if (offset + count <= kHeadBytes) {
    memcpy(buffer, t->head + offset, count);
    *read = count;
    return 0;
  }
  {
    std::lock_guard<std::mutex> hold(t->recentMu);
    if (offset >= t->recentFloor) {
      CopyRecent(*t, offset, static_cast<uint8_t*>(buffer), count);
      *read = count;
      t->readEnd = offset + count;
      t->readMoved.notify_one();
      return 0;
    }
  }
  Checkpoint start{};
  bool restart = false;
  Cursor* c = TakeCursor(*t, offset, &start, &restart);
  Cursor* own = nullptr;
  if (!c) {
    own = c = new (std::nothrow) Cursor;
    if (!c) return 8;
    c->format = t->format;
    restart = true;
    std::lock_guard<std::mutex> hold(t->mu);
    start = t->points[0];
  }
  if (restart) {
    c->tailLength = 0;
    if (!StartAt(*t, *c, start)) c->failure = 1;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (c->out > offset) {
    const uint64_t back = c->out - offset;
    *read = uint32_t(std::min<uint64_t>(back, count));
    memcpy(out, c->tail + (c->tailLength - back), *read);
  }
  while (!c->failure && !c->ended && c->out < offset) {
    c->tailLength = 0;
    const size_t want = size_t(std::min<uint64_t>(sizeof c->scratch, offset - c->out));
    if (Decode(*t, *c, c->scratch, want, false) == 0 && (c->failure || c->ended)) break;
  }
  const uint32_t fromTail = *read;
  while (!c->failure && !c->ended && *read < count) {
    const size_t n = Decode(*t, *c, out + *read, count - *read, false);
    *read += uint32_t(n);
  }
  // The tail ended where these bytes start.
  if (const uint32_t given = *read - fromTail) {
    const uint32_t keep = given >= kTail ? 0 : std::min(c->tailLength, kTail - given);
    const uint32_t add = std::min(given, kTail);
    memmove(c->tail, c->tail + c->tailLength - keep, keep);
    memcpy(c->tail + keep, out + *read - add, add);
    c->tailLength = keep + add;
  }
  const bool failed = c->failure && *read < count;
  if (own) {
    FreeCursor(own);
  } else {
    GiveBack(*t, c);
  }
  // The bytes counted as decoded were decoded once already: a failure now is of the file read.
  return failed ? 30 : 0;
}

uint64_t DecodedSize(DecodedText* t) {
  return t->size.load();
}

void ReleaseDecoded(DecodedText* t) {
  int left = 0;
  {
    // Under the registry's lock, where a new reader takes its reference: the pass is told to stop
    // while this reference still holds the text (once it is let go the pass may free it at any
    // moment), and no reader joins a pass that was told to.
    std::lock_guard<std::mutex> hold(registryMu);
    if (t->refs == 2 && !t->done) t->stop = true;  // the pass alone would hold it: no one reads on
    left = --t->refs;
    if (left == 0)
      for (size_t i = 0; i < registry.size(); ++i)
        if (registry[i] == t) registry.erase(registry.begin() + long(i));
  }
  if (left == 0) {
    for (Cursor* c : t->cursors)
      if (c) FreeCursor(c);
    CloseFile(t->packed);
    delete t;
  }
}

bool QueryDecoded(FileHandle handle, DecodedFacts* facts) {
  DecodedText* t = HandleText(handle);
  if (!t) return false;
  facts->format = kFormatNames[int(t->format)];
  facts->packedSize = t->packedSize;
  facts->textSize = t->size.load();
  facts->done = t->done.load();
  facts->broken = facts->done && t->broken;
  facts->brokeAt = facts->done ? t->brokeAt : 0;
  {
    std::lock_guard<std::mutex> hold(t->mu);
    facts->checkpointBytes = t->pointBytes;
  }
  return true;
}

std::vector<uint64_t> DecodedStarts(FileHandle handle) {
  std::vector<uint64_t> starts;
  DecodedText* t = HandleText(handle);
  if (!t) return starts;
  std::lock_guard<std::mutex> hold(t->mu);
  starts.reserve(t->points.size());
  const uint64_t size = t->size.load();
  for (const Checkpoint& p : t->points)
    if (p.out <= size) starts.push_back(p.out);
  return starts;
}

void SetDecodeArrival(void (*arrived)()) {
  arrival = arrived;
}
