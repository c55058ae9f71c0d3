// The terminal key decoder against byte sequences recorded from xterm, tmux, the Linux console
// and libvterm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer/posix/keydecode.h"

namespace {
constexpr uint16_t C = 0x0004, A = 0x0008;

struct Rec {
  uint8_t ch, scan;
  uint16_t shift;
  char32_t uch = 0;
};

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Rec> want;
  int end;  // kDone, or the bytes end in a prefix: kWaits (its key comes from the time-out), kOpen
};
constexpr int kDone = 0, kWaits = 1, kOpen = 2;

const Case kCases[] = {
    // Single bytes (xterm, tmux and libvterm alike)
    {"esc", "\x1b", {{0x1B, 0x01, 0}}, kWaits},
    {"enter", "\r", {{0x0D, 0x1C, 0}}, kDone},
    {"backspace del", "\x7f", {{0x08, 0x0E, 0}}, kDone},
    {"tab", "\t", {{0x09, 0x0F, 0}}, kDone},
    {"ctrl space", std::string(1, '\0'), {{0x00, 0x39, C}}, kDone},
    {"ctrl a", "\x01", {{0x01, 0x1E, C}}, kDone},
    {"ctrl h", "\x08", {{0x08, 0x23, C}}, kDone},
    {"ctrl c", "\x03", {{0x03, 0x2E, C}}, kDone},
    {"a", "a", {{'a', 0x1E, 0}}, kDone},
    {"shift a", "A", {{'A', 0x1E, 0}}, kDone},
    {"1", "1", {{'1', 0x02, 0}}, kDone},
    {"5", "5", {{'5', 0x06, 0}}, kDone},
    {"slash", "/", {{'/', 0x35, 0}}, kDone},
    {"backslash", "\\", {{'\\', 0x2B, 0}}, kDone},
    {"space", " ", {{' ', 0x39, 0}}, kDone},
    {"question", "?", {{'?', 0x35, 0}}, kDone},
    // Function keys
    {"f1 ss3", "\x1bOP", {{0, 0x3B, 0}}, kDone},
    {"f2 ss3", "\x1bOQ", {{0, 0x3C, 0}}, kDone},
    {"f3 ss3", "\x1bOR", {{0, 0x3D, 0}}, kDone},
    {"f5", "\x1b[15~", {{0, 0x3F, 0}}, kDone},
    {"f10", "\x1b[21~", {{0, 0x44, 0}}, kDone},
    {"f11", "\x1b[23~", {{0, 0x57, 0}}, kDone},
    {"f12", "\x1b[24~", {{0, 0x58, 0}}, kDone},
    {"shift f1", "\x1b[1;2P", {{0, 0x3B, 0x0001}}, kDone},
    {"alt f1", "\x1b[1;3P", {{0, 0x3B, A}}, kDone},
    {"f1 rxvt", "\x1b[11~", {{0, 0x3B, 0}}, kDone},
    {"linux f1", "\x1b[[A", {{0, 0x3B, 0}}, kDone},
    {"linux f3", "\x1b[[C", {{0, 0x3D, 0}}, kDone},
    {"linux f5", "\x1b[[E", {{0, 0x3F, 0}}, kDone},
    // Cursor and editing keys
    {"up", "\x1b[A", {{0, 0x48, 0}}, kDone},
    {"down", "\x1b[B", {{0, 0x50, 0}}, kDone},
    {"right", "\x1b[C", {{0, 0x4D, 0}}, kDone},
    {"left", "\x1b[D", {{0, 0x4B, 0}}, kDone},
    {"home", "\x1b[H", {{0, 0x47, 0}}, kDone},
    {"end", "\x1b[F", {{0, 0x4F, 0}}, kDone},
    {"up ss3", "\x1bOA", {{0, 0x48, 0}}, kDone},
    {"home ss3", "\x1bOH", {{0, 0x47, 0}}, kDone},
    {"end ss3", "\x1bOF", {{0, 0x4F, 0}}, kDone},
    {"home tmux", "\x1b[1~", {{0, 0x47, 0}}, kDone},
    {"end tmux", "\x1b[4~", {{0, 0x4F, 0}}, kDone},
    {"home rxvt", "\x1b[7~", {{0, 0x47, 0}}, kDone},
    {"end rxvt", "\x1b[8~", {{0, 0x4F, 0}}, kDone},
    {"pgup", "\x1b[5~", {{0, 0x49, 0}}, kDone},
    {"pgdn", "\x1b[6~", {{0, 0x51, 0}}, kDone},
    {"ins", "\x1b[2~", {{0, 0x52, 0}}, kDone},
    {"del", "\x1b[3~", {{0, 0x53, 0}}, kDone},
    {"keypad enter", "\x1bOM", {{0x0D, 0x1C, 0}}, kDone},
    {"shift tab", "\x1b[Z", {{0x09, 0x0F, 0}}, kDone},
    // Modifier parameters
    {"alt left", "\x1b[1;3D", {{0, 0x4B, A}}, kDone},
    {"alt ins", "\x1b[2;3~", {{0, 0x52, A}}, kDone},
    {"alt del", "\x1b[3;3~", {{0, 0x53, A}}, kDone},
    {"ctrl up", "\x1b[1;5A", {{0, 0x48, C}}, kDone},
    {"ctrl alt right", "\x1b[1;7C", {{0, 0x4D, C | A}}, kDone},
    {"meta left", "\x1b[1;9D", {{0, 0x4B, A}}, kDone},
    {"shift pgdn", "\x1b[6;2~", {{0, 0x51, 0x0001}}, kDone},
    // ESC prefix: Alt
    {"alt x", "\x1bx", {{'x', 0x2D, A}}, kDone},
    {"alt r", "\x1br", {{'r', 0x13, A}}, kDone},
    {"alt o", "\x1bo", {{'o', 0x18, A}}, kDone},
    {"alt 1",
     "\x1b"
     "1",
     {{'1', 0x02, A}},
     kDone},
    {"alt 5",
     "\x1b"
     "5",
     {{'5', 0x06, A}},
     kDone},
    {"ctrl alt a", "\x1b\x01", {{0x01, 0x1E, C | A}}, kDone},
    {"alt shift o alone", "\x1bO", {{'o', 0x18, A}}, kWaits},
    {"alt bracket alone", "\x1b[", {{'[', 0x1A, A}}, kWaits},
    // libvterm's CSI u and xterm's modifyOtherKeys
    {"ctrl i csi u", "\x1b[105;5u", {{0x09, 0x17, C}}, kDone},
    {"ctrl m csi u", "\x1b[109;5u", {{0x0D, 0x32, C}}, kDone},
    {"ctrl 1 csi u", "\x1b[49;5u", {{'1', 0x02, C}}, kDone},
    {"shift space csi u", "\x1b[32;2u", {{' ', 0x39, 0x0001}}, kDone},
    {"ctrl i other keys", "\x1b[27;5;105~", {{0x09, 0x17, C}}, kDone},
    // UTF-8
    {"e acute", "\xc3\xa9", {{0x82, 0x29, 0, 0xE9}}, kDone},
    {"u umlaut", "\xc3\xbc", {{0x81, 0x29, 0, 0xFC}}, kDone},
    {"box from utf8", "\xe2\x94\x80", {{0xC4, 0x29, 0, 0x2500}}, kDone},
    {"alt e acute", "\x1b\xc3\xa9", {{0x82, 0x29, A, 0xE9}}, kDone},
    {"euro: no cp437 form, its character", "\xe2\x82\xac", {{0, 0x29, 0, 0x20AC}}, kDone},
    {"bad continuation", "\xc3(", {{'(', 0x0A, 0}}, kDone},
    {"stray continuation", "\x80", {}, kDone},
    {"invalid byte", "\xff", {}, kDone},
    {"overlong slash", "\xc0\xaf", {}, kDone},
    {"surrogate", "\xed\xa0\x80", {}, kDone},
    {"truncated", "\xe2\x82", {}, kOpen},
    {"emoji", "\xf0\x9f\x98\x80", {{0, 0x29, 0, 0x1F600}}, kDone},
    // Runs and broken sequences
    {"up down", "\x1b[A\x1b[B", {{0, 0x48, 0}, {0, 0x50, 0}}, kDone},
    {"esc then up", "\x1b\x1b[A", {{0x1B, 0x01, 0}, {0, 0x48, 0}}, kDone},
    {"partial csi", "\x1b[1;3", {}, kOpen},
    {"unknown csi", "\x1b[?1u", {}, kDone},
    {"csi cut by control", "\x1b[1\r", {{0x0D, 0x1C, 0}}, kDone},
    {"alt o then enter", "\x1bO\r", {{'o', 0x18, A}, {0x0D, 0x1C, 0}}, kDone},
};

std::vector<Rec> Take(const InputRecord* out, int n) {
  std::vector<Rec> recs;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(out[i].kind, InputRecord::Key);
    EXPECT_TRUE(out[i].down);
    recs.push_back({out[i].ch, out[i].scan, out[i].shift, out[i].uch});
  }
  return recs;
}

std::string Show(const std::vector<Rec>& recs) {
  std::string s;
  char buf[32];
  for (const Rec& r : recs) {
    if (r.uch)
      snprintf(buf, sizeof buf, "{%02x %02x %x U+%04X} ", r.ch, r.scan, r.shift, unsigned(r.uch));
    else
      snprintf(buf, sizeof buf, "{%02x %02x %x} ", r.ch, r.scan, r.shift);
    s += buf;
  }
  return s;
}

// Feeds bytes one at a time; *beforeFlush gets the records that came without the time-out.
std::vector<Rec> Decode(KeyDecoder* dec, const std::string& bytes, size_t* beforeFlush) {
  std::vector<Rec> got;
  InputRecord out[kKeyFeedMax];
  for (unsigned char b : bytes) {
    auto part = Take(out, KeyDecoderFeed(dec, b, out));
    got.insert(got.end(), part.begin(), part.end());
  }
  if (beforeFlush) *beforeFlush = got.size();
  auto rest = Take(out, KeyDecoderFlush(dec, out));
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_FALSE(KeyDecoderPending(dec));
  return got;
}

TEST(TermKeyDecode, RecordedSequences) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder dec;
    KeyDecoderInit(&dec);
    size_t before = 0;
    std::vector<Rec> got = Decode(&dec, c.bytes, &before);
    EXPECT_EQ(Show(got), Show(c.want));
    // A complete key must not wait for the time-out; an ambiguous prefix must.
    EXPECT_EQ(before, c.want.size() - (c.end == kWaits ? 1 : 0));
  }
}

TEST(TermKeyDecode, SequenceBoundariesInARun) {
  // Typed between two plain keys, each sequence must take exactly its own bytes.
  const Rec z{'z', 0x2C, 0};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder dec;
    KeyDecoderInit(&dec);
    std::string run = "z" + c.bytes + (c.end == kDone ? "z" : "");
    std::vector<Rec> want{z};
    want.insert(want.end(), c.want.begin(), c.want.end());
    if (c.end == kDone) want.push_back(z);
    std::vector<Rec> got = Decode(&dec, run, nullptr);
    EXPECT_EQ(Show(got), Show(want));
  }
}

// The terminal's answer about its margin mode is no key: it is noted, whatever keys come round
// it, and anything like it that is not that answer is not.
TEST(TermKeyDecode, MarginModeAnswerIsNotedNotTyped) {
  struct {
    const char* bytes;
    uint8_t report;
  } cases[] = {
      {"\x1b[?69;2$y", 2},   {"\x1b[?69;1$y", 1}, {"\x1b[?69;0$y", 5}, {"\x1b[?69;4$y", 4},
      {"\x1b[?1036;2$y", 0}, {"\x1b[?69;2y", 0},  {"\x1b[69;2$y", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    KeyDecoder dec;
    KeyDecoderInit(&dec);
    std::string run = std::string("a") + c.bytes + "b";
    EXPECT_EQ(Show(Decode(&dec, run, nullptr)), Show({{'a', 0x1E, 0}, {'b', 0x30, 0}}));
    EXPECT_EQ(dec.marginModeReport, c.report);
  }
  // Inside a paste the same bytes are text.
  KeyDecoder dec;
  KeyDecoderInit(&dec);
  InputRecord out[kKeyFeedMax];
  for (char b : std::string("\x1b[200~\x1b[?69;2$y\x1b[201~"))
    KeyDecoderFeed(&dec, uint8_t(b), out);
  ASSERT_EQ(KeyDecoderFlush(&dec, out), 1);
  EXPECT_EQ(out[0].text, "\x1b[?69;2$y");
  EXPECT_EQ(dec.marginModeReport, 0);
}

TEST(TermKeyDecode, TerminfoStringsAndBackspace) {
  KeyDecoder dec;
  KeyDecoderInit(&dec);
  EXPECT_TRUE(KeyDecoderAddSequence(&dec, "\x1b[300z", 0x3B, 0, 0));
  EXPECT_FALSE(KeyDecoderAddSequence(&dec, "q", 0x3B, 0, 0));  // never remaps a typed key
  EXPECT_FALSE(KeyDecoderAddSequence(&dec, nullptr, 0x3B, 0, 0));
  EXPECT_EQ(Show(Decode(&dec, "\x1b[300zq", nullptr)), Show({{0, 0x3B, 0}, {'q', 0x10, 0}}));

  dec.ctrlHIsBackspace = true;
  EXPECT_EQ(Show(Decode(&dec, "\x08", nullptr)), Show({{0x08, 0x0E, 0}}));
}

TEST(TermKeyDecode, ResetDropsPartialAndNoiseIsBounded) {
  KeyDecoder dec;
  KeyDecoderInit(&dec);
  InputRecord out[kKeyFeedMax];
  KeyDecoderFeed(&dec, 0x1B, out);
  KeyDecoderFeed(&dec, '[', out);
  KeyDecoderReset(&dec);
  EXPECT_FALSE(KeyDecoderPending(&dec));
  EXPECT_EQ(Show(Decode(&dec, "A", nullptr)), Show({{'A', 0x1E, 0}}));
  // A parameter run longer than any key is dropped, and the decoder comes back.
  std::string noise = "\x1b[" + std::string(100, '1');
  EXPECT_EQ(Show(Decode(&dec, noise + "\x1b[A", nullptr)), Show({{0, 0x48, 0}}));
}
// Every record: a key as its character byte, a paste as P[its text] with U for one whose end
// never came and O for one too long to keep.
std::string Marked(const std::vector<InputRecord>& recs) {
  std::string s;
  char buf[16];
  for (const InputRecord& r : recs) {
    if (r.kind == InputRecord::Paste) {
      s += r.paste == InputRecord::kPasted         ? "P[" + r.text + "] "
           : r.paste == InputRecord::kPasteUnended ? std::string("U ")
                                                   : std::string("O ");
      continue;
    }
    snprintf(buf, sizeof buf, "%02x ", r.ch);
    s += buf;
  }
  return s;
}

// Feeds the parts one after the other (one read each), calling KeyDecoderFlush between them
// where the input went quiet (a '|' part) and once at the end. Each quiet is checked to be one
// the reader waits for: the decoder has something pending then.
std::vector<InputRecord> FeedParts(const std::vector<std::string>& parts,
                                   KeyDecoder* reuse = nullptr) {
  KeyDecoder own;
  KeyDecoder* dec = reuse ? reuse : &own;
  if (!reuse) KeyDecoderInit(dec);
  std::vector<InputRecord> got;
  InputRecord out[kKeyFeedMax];
  for (const std::string& part : parts) {
    if (part == "|") {
      EXPECT_TRUE(KeyDecoderPending(dec));
      int n = KeyDecoderFlush(dec, out);
      got.insert(got.end(), out, out + n);
      continue;
    }
    for (unsigned char b : part) {
      int n = KeyDecoderFeed(dec, b, out);
      got.insert(got.end(), out, out + n);
    }
  }
  int n = KeyDecoderFlush(dec, out);
  got.insert(got.end(), out, out + n);
  EXPECT_FALSE(KeyDecoderPending(dec));
  return got;
}

TEST(TermKeyDecode, BracketedPasteIsOneRecordWhereverItIsSplit) {
  // In the paste: ESC alone, the end marker's prefix cut by another byte and by a line end, a
  // UTF-8 character; around it, typed keys.
  const std::string text = "a\x1b\x1b[201x\x1b[20\r\n\xc3\xa9";
  const std::string bytes = "x\x1b[200~" + text + "\x1b[201~";
  const std::string want = "78 P[" + text + "] 79 ";
  EXPECT_EQ(Marked(FeedParts({bytes, "|", "y"})), want);
  // A read boundary anywhere: the reads of one burst make one paste.
  for (size_t k = 1; k < bytes.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Marked(FeedParts({bytes.substr(0, k), bytes.substr(k), "|", "y"})), want);
  }
}

// What follows an end marker in the same burst is text, so that pasted text holding the marker
// cannot type the rest as keys; only quiet after a marker ends the paste.
TEST(TermKeyDecode, EndMarkerEndsAPasteOnlyBeforeQuiet) {
  const struct {
    const char* name;
    std::vector<std::string> parts;
    const char* want;
  } cases[] = {
      {"marker then dy", {"\x1b[200~abc\x1b[201~dy\x1b[201~", "|", "q"}, "P[abc\x1b[201~dy] 71 "},
      {"marker then enter", {"\x1b[200~/tmp/d\x1b[201~\r\x1b[201~"}, "P[/tmp/d\x1b[201~\r] "},
      {"marker then marker", {"\x1b[200~a\x1b[201~\x1b[201~"}, "P[a\x1b[201~] "},
      {"rest in a later read", {"\x1b[200~ab\x1b[201~", "d\x1b[201~"}, "P[ab\x1b[201~d] "},
      {"quiet between two", {"\x1b[200~ab\x1b[201~", "|", "\x1b[200~c\x1b[201~"}, "P[ab] P[c] "},
      {"start marker is text", {"\x1b[200~a\x1b[200~b\x1b[201~"}, "P[a\x1b[200~b] "},
      {"empty paste gives nothing", {"\x1b[200~\x1b[201~", "|", "q"}, "71 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Marked(FeedParts(c.parts)), c.want);
  }
}

// How long the reader waits before it flushes: the escape wait after a prefix or an end marker,
// a second inside a paste, for ever with nothing pending.
TEST(TermKeyDecode, QuietWaitsForPastesAndPrefixes) {
  KeyDecoder dec;
  KeyDecoderInit(&dec);
  InputRecord out[kKeyFeedMax];
  auto feed = [&](const std::string& bytes) {
    int n = 0;
    for (unsigned char b : bytes) n += KeyDecoderFeed(&dec, b, out);
    return n;
  };
  EXPECT_EQ(KeyDecoderQuietMs(&dec, 50), -1);
  feed("\x1b[");
  EXPECT_EQ(KeyDecoderQuietMs(&dec, 50), 50);
  feed("200~");
  EXPECT_EQ(KeyDecoderQuietMs(&dec, 50), kPasteQuietMs);
  feed("ab\x1b[201");
  EXPECT_EQ(KeyDecoderQuietMs(&dec, 50), kPasteQuietMs);
  feed("~");
  EXPECT_EQ(KeyDecoderQuietMs(&dec, 50), 50);
  feed("c");
  EXPECT_EQ(KeyDecoderQuietMs(&dec, 50), kPasteQuietMs);
  feed("\x1b[201~");
  EXPECT_EQ(KeyDecoderQuietMs(&dec, 25), 25);
  ASSERT_EQ(KeyDecoderFlush(&dec, out), 1);
  EXPECT_EQ(out[0].text, "ab\x1b[201~c");
  EXPECT_EQ(KeyDecoderQuietMs(&dec, 50), -1);
}

// A start without an end ends at the first quiet, its text refused; the keys after it are keys.
// A reset (input flushed) drops a paste too.
TEST(TermKeyDecode, LonePasteStartEndsUnendedAndResetDropsAPaste) {
  EXPECT_EQ(Marked(FeedParts({"\x1b[200~abc", "|", "q\x1b[A"})), "U 71 00 ");
  EXPECT_EQ(Marked(FeedParts({"\x1b[200~", "|", "q"})), "U 71 ");
  KeyDecoder dec;
  KeyDecoderInit(&dec);
  InputRecord out[kKeyFeedMax];
  for (char c : std::string("\x1b[200~ab\x1b[201~")) KeyDecoderFeed(&dec, uint8_t(c), out);
  KeyDecoderReset(&dec);
  EXPECT_FALSE(KeyDecoderPending(&dec));
  EXPECT_EQ(Marked(FeedParts({"c"}, &dec)), "63 ");
}

// The text is kept up to kPasteKept bytes; a longer paste comes without it, marked, and the next
// paste is whole again.
TEST(TermKeyDecode, OverlongPasteComesMarkedWithoutItsText) {
  const std::string most(kPasteKept, 'a');
  std::vector<InputRecord> got =
      FeedParts({"\x1b[200~" + most + "\x1b[201~", "|", "\x1b[200~" + most + "b\x1b[201~", "|",
                 "\x1b[200~c\x1b[201~"});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].paste, InputRecord::kPasted);
  EXPECT_EQ(got[0].text.size(), kPasteKept);
  EXPECT_EQ(Marked({got[1], got[2]}), "O P[c] ");
}

TEST(TermKeyDecode, EscapeDelayFromTheEnvironment) {
  const struct {
    const char* text;
    int ms;
  } cases[] = {{nullptr, 50},
               {"", 50},
               {"0", 0},
               {"25", 25},
               {"300", 300},
               {"1000", 1000},
               {"x", 50},
               {"12ms", 50},
               {"-5", 50},
               {" 30", 50},
               {"10000", 10000},
               {"10001", 10000},
               {"99999999999999999999", 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    EXPECT_EQ(EscapeDelayMs(c.text), c.ms);
  }
}
}  // namespace

// Mouse reports, each as the record's action/button/row,col/shift, and the keys round them by
// their character.
std::string MouseMarked(const std::vector<InputRecord>& recs) {
  std::string s;
  char buf[48];
  for (const InputRecord& r : recs) {
    if (r.kind == InputRecord::Mouse)
      snprintf(buf, sizeof buf, "M%d/%d/%d,%d/%x ", r.mouse, r.button, r.row, r.col, r.shift);
    else
      snprintf(buf, sizeof buf, "%c ", r.ch);
    s += buf;
  }
  return s;
}

TEST(TermKeyDecode, MouseReportsWholeByteByByteAndAmongKeys) {
  const struct {
    const char* name;
    std::string bytes;
    const char* want;
    bool legacy = false;
  } cases[] = {
      {"left press", "\x1b[<0;10;5M", "M1/0/4,9/0 "},
      {"left release", "\x1b[<0;10;5m", "M2/0/4,9/0 "},
      {"right press", "\x1b[<2;1;1M", "M1/2/0,0/0 "},
      {"middle press", "\x1b[<1;2;3M", "M1/1/2,1/0 "},
      {"drag", "\x1b[<32;40;12M", "M3/0/11,39/0 "},
      {"right drag", "\x1b[<34;40;12M", "M3/2/11,39/0 "},
      {"motion without a button", "\x1b[<35;40;12M", ""},
      {"wheel up", "\x1b[<64;5;6M", "M4/0/5,4/0 "},
      {"wheel down", "\x1b[<65;5;6M", "M5/0/5,4/0 "},
      {"shift wheel down", "\x1b[<69;5;6M", "M5/0/5,4/1 "},
      {"ctrl alt press", "\x1b[<24;5;6M", "M1/0/5,4/c "},
      {"wheel sideways", "\x1b[<66;5;6M", ""},
      {"past column 223", "\x1b[<0;300;200M", "M1/0/199,299/0 "},
      {"widest", "\x1b[<127;9999;9999M", ""},
      {"too few numbers", "\x1b[<0;10M", ""},
      {"too many numbers", "\x1b[<0;10;5;7M", ""},
      {"two in a row", "\x1b[<0;1;1M\x1b[<0;1;1m", "M1/0/0,0/0 M2/0/0,0/0 "},
      {"x10 form", "\x1b[M !!", "M1/0/0,0/0 ", true},
      {"x10 release", "\x1b[M#++", "M2/0/10,10/0 ", true},
      {"x10 wheel", "\x1b[Ma\x21\x22", "M5/0/1,0/0 ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int split = 0; split < 2; ++split) {
      KeyDecoder dec;
      KeyDecoderInit(&dec);
      dec.legacyMouse = c.legacy;
      std::vector<std::string> parts;
      if (split)
        for (char b : c.bytes) parts.push_back(std::string(1, b));
      else
        parts.push_back(c.bytes);
      EXPECT_EQ(MouseMarked(FeedParts(parts, &dec)), c.want);
      // Between two keys, in the same burst: the report takes exactly its own bytes.
      KeyDecoderInit(&dec);
      dec.legacyMouse = c.legacy;
      EXPECT_EQ(MouseMarked(FeedParts({"a" + c.bytes + "b"}, &dec)),
                std::string("a ") + c.want + "b ");
    }
  }
  // Without reporting on, ESC [ M is no report; inside a paste a report is text.
  KeyDecoder dec;
  KeyDecoderInit(&dec);
  EXPECT_EQ(MouseMarked(FeedParts({"\x1b[Mx"}, &dec)), "x ");
  std::vector<InputRecord> pasted = FeedParts({"\x1b[200~\x1b[<0;1;1M\x1b[201~", "|"});
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0].text, "\x1b[<0;1;1M");
}
