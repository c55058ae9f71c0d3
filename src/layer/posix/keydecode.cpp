#include "layer/posix/keydecode.h"

#include <cstring>

#include "layer/cp437.h"
#include "layer/keyboard.h"

namespace {
constexpr uint8_t kEsc = 0x1B;

// US-keyboard scan codes of the printable ASCII characters (shifted forms share the key's code).
// clang-format off
constexpr uint8_t kAsciiScan[0x80] = {
    // 0x00-0x1F: the control bytes are mapped in PlainKey
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // ' ' ! " # $ % & ' ( ) * + , - . /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    // 0-9 : ; < = > ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    // @ A-O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // P-Z [ \ ] ^ _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    // ` a-o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // p-z { | } ~ DEL
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};
// clang-format on

// Non-ASCII characters carry the scan code of a character key, so that no screen takes one for
// a key without a scan code.
constexpr uint8_t kCharScan = 0x29;

// CSI n ~ by its first parameter.
struct TildeKey {
  uint8_t param, scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, Scan::Home}, {2, Scan::Ins},  {3, Scan::Del}, {4, Scan::End}, {5, Scan::PgUp},
    {6, Scan::PgDn}, {7, Scan::Home}, {8, Scan::End}, {11, 0x3B},     {12, 0x3C},
    {13, 0x3D},      {14, 0x3E},      {15, 0x3F},     {17, 0x40},     {18, 0x41},
    {19, 0x42},      {20, 0x43},      {21, 0x44},     {23, 0x57},     {24, 0x58},
};

// CSI and SS3 keys ending in a letter; ch is the character the key has (keypad only).
struct FinalKey {
  char final;
  uint8_t scan, ch;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', Scan::Up, 0},   {'B', Scan::Down, 0}, {'C', Scan::Right, 0}, {'D', Scan::Left, 0},
    {'H', Scan::Home, 0}, {'F', Scan::End, 0},  {'E', 0x4C, 0},        {'P', 0x3B, 0},
    {'Q', 0x3C, 0},       {'R', 0x3D, 0},       {'S', 0x3E, 0},        {'Z', Scan::Tab, 0x09},
};
// SS3 only: the application keypad.
constexpr FinalKey kKeypadKeys[] = {
    {'M', Scan::Enter, 0x0D}, {'j', 0x37, '*'}, {'k', 0x4E, '+'}, {'l', 0x33, ','},
    {'m', 0x4A, '-'},         {'n', 0x53, '.'}, {'o', 0x35, '/'}, {'X', 0x0D, '='},
    {'p', 0x52, '0'},         {'q', 0x4F, '1'}, {'r', 0x50, '2'}, {'s', 0x51, '3'},
    {'t', 0x4B, '4'},         {'u', 0x4C, '5'}, {'v', 0x4D, '6'}, {'w', 0x47, '7'},
    {'x', 0x48, '8'},         {'y', 0x49, '9'},
};
// The TERM=linux function keys: ESC [ [ A .. E.
constexpr uint8_t kLinuxF[5] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

InputRecord Key(uint8_t ch, uint8_t scan, uint16_t shift) {
  return InputRecord{InputRecord::Key, true, ch, scan, shift};
}
const InputRecord kDropped{InputRecord::None, false, 0, 0, 0};

enum Result { NeedMore, Done };

// xterm's modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint16_t ModifierShift(int param) {
  if (param < 2) return 0;
  int bits = param - 1;
  uint16_t shift = 0;
  if (bits & 1) shift |= kShiftShift;
  if (bits & (2 | 8)) shift |= kShiftAlt;
  if (bits & 4) shift |= kShiftCtrl;
  return shift;
}

InputRecord AsciiKey(const KeyDecoder* dec, uint8_t b) {
  switch (b) {
    case 0x00:
      return Key(0, Scan::Space, kShiftCtrl);
    case 0x08:
      return dec->ctrlHIsBackspace ? Key(0x08, Scan::Backspace, 0) : Key(0x08, Scan::H, kShiftCtrl);
    case 0x09:
      return Key(0x09, Scan::Tab, 0);
    case 0x0D:
      return Key(0x0D, Scan::Enter, 0);
    case 0x1B:
      return Key(0x1B, Scan::Esc, 0);
    case 0x1C:
      return Key(b, 0x2B, kShiftCtrl);  // Ctrl+\ .
    case 0x1D:
      return Key(b, 0x1B, kShiftCtrl);  // Ctrl+]
    case 0x1E:
      return Key(b, 0x07, kShiftCtrl);  // Ctrl+^ (Ctrl+6)
    case 0x1F:
      return Key(b, 0x0C, kShiftCtrl);  // Ctrl+_ (Ctrl+-)
    case 0x7F:
      return Key(0x08, Scan::Backspace, 0);
    default:
      break;
  }
  if (b < 0x20) return Key(b, kAsciiScan['a' + b - 1], kShiftCtrl);
  return Key(b, kAsciiScan[b], 0);
}

// A character beyond ASCII: its CP437 byte where it has one, and always the character itself.
InputRecord TextKey(uint32_t code) {
  int ch = Cp437FromUnicode(code);
  InputRecord rec = Key(ch < 0 ? 0 : uint8_t(ch), kCharScan, 0);
  rec.uch = code;
  return rec;
}

// A key named by its character code with modifiers (CSI u, modifyOtherKeys).
InputRecord CodeKey(const KeyDecoder* dec, uint32_t code, uint16_t shift) {
  InputRecord rec;
  if (code < 0x80) {
    rec = AsciiKey(dec, uint8_t(code));
  } else {
    rec = TextKey(code);
  }
  rec.shift |= shift;
  if (shift & kShiftCtrl) {
    if ((rec.ch | 0x20) >= 'a' && (rec.ch | 0x20) <= 'z')
      rec.ch &= 0x1F;
    else if (rec.ch == ' ')
      rec.ch = 0;
  }
  return rec;
}

// One character that is not ESC: ASCII or a UTF-8 sequence.
Result PlainKey(const KeyDecoder* dec, const uint8_t* buf, int len, bool final, InputRecord* rec,
                int* used) {
  uint8_t b = buf[0];
  *used = 1;
  if (b < 0x80) {
    *rec = AsciiKey(dec, b);
    return Done;
  }
  // A byte that cannot start a character, or a lead whose next byte is not a continuation.
  *rec = kDropped;
  if (Utf8SequenceLength(b) < 2) return Done;
  for (int i = 1; i < len; ++i)
    if ((buf[i] & 0xC0) != 0x80) return Done;
  uint32_t code;
  int n = DecodeUtf8(buf, size_t(len), &code);
  if (n == 0) {
    if (!final) return NeedMore;
    *used = len;  // the text ended inside the character
    return Done;
  }
  if (n < 0) return Done;
  *used = n;
  *rec = TextKey(code);
  return Done;
}

struct Params {
  int value[4];
  int count;
  bool privateMarker;
};

// A report's button byte: 0-2 buttons, 3 none (a release in the old form), +32 motion, 64 and
// 65 the wheel, +4 Shift, +8 Alt, +16 Ctrl. x and y count from 1.
InputRecord MouseReport(int b, int x, int y, bool release) {
  InputRecord rec = kDropped;
  rec.kind = InputRecord::Mouse;
  rec.down = !release;
  rec.row = int16_t(y > 0 && y <= 10000 ? y - 1 : 0);
  rec.col = int16_t(x > 0 && x <= 10000 ? x - 1 : 0);
  rec.shift = uint16_t(((b & 4) ? kShiftShift : 0) | ((b & 8) ? kShiftAlt : 0) |
                       ((b & 16) ? kShiftCtrl : 0));
  int button = b & 3;
  if (b & 64) {
    // Buttons 6 and 7 are the wheel's sideways tilt: nothing here scrolls that way.
    rec.mouse = button == 0 ? Mouse::WheelUp : button == 1 ? Mouse::WheelDown : Mouse::None;
  } else if (release || button == 3) {
    rec.mouse = (b & 32) ? Mouse::None : Mouse::Release;  // motion with no button held
  } else {
    rec.mouse = (b & 32) ? Mouse::Drag : Mouse::Press;
    rec.button = uint8_t(button);
  }
  if (rec.mouse == Mouse::None) rec = kDropped;
  return rec;
}

// ESC [ < b ; x ; y M or m, its bytes up to the final one complete in buf.
InputRecord SgrMouse(const uint8_t* buf, int finalAt) {
  int value[3] = {0, 0, 0}, n = 0;
  for (int i = 3; i < finalAt; ++i) {
    if (buf[i] == ';') {
      if (++n > 2) return kDropped;
    } else if (buf[i] >= '0' && buf[i] <= '9') {
      if (value[n] < 100000) value[n] = value[n] * 10 + (buf[i] - '0');
    } else {
      return kDropped;
    }
  }
  if (n != 2) return kDropped;
  return MouseReport(value[0], value[1], value[2], buf[finalAt] == 'm');
}

// ESC [ ... final. Parameters are numbers split by ';' (of ':' sub-parameters the first counts).
Result Csi(const KeyDecoder* dec, const uint8_t* buf, int len, bool final, InputRecord* rec,
           int* used) {
  *rec = kDropped;
  if (len >= 3 && buf[2] == '[') {  // ESC [ [ A..E
    if (len < 4) {
      if (!final) return NeedMore;
      *used = len;
      return Done;
    }
    *used = 4;
    if (buf[3] >= 'A' && buf[3] <= 'E') *rec = Key(0, kLinuxF[buf[3] - 'A'], 0);
    return Done;
  }
  if (dec->legacyMouse && len >= 3 && buf[2] == 'M') {  // ESC [ M b x y, each byte 32 + value
    if (len < 6) {
      if (!final) return NeedMore;
      *used = len;
      return Done;
    }
    *used = 6;
    *rec = MouseReport(buf[3] - 32, buf[4] - 32, buf[5] - 32, (buf[3] & 3) == 3);
    return Done;
  }
  Params p{{0, 0, 0, 0}, 0, false};
  bool sub = false, digits = false;
  int i = 2;
  for (; i < len; ++i) {
    uint8_t c = buf[i];
    if (c >= 0x40 && c <= 0x7E) break;
    if (c < 0x20 || c > 0x3F) {
      // A control byte inside: the ESC [ was Alt+[ typed alone, or the rest is broken.
      if (i == 2) {
        *rec = Key('[', kAsciiScan[uint8_t('[')], kShiftAlt);
        *used = 2;
      } else {
        *used = i;
      }
      return Done;
    }
    if (c >= '0' && c <= '9') {
      if (!sub && p.count < 4) {
        int& v = p.value[p.count];
        if (v < 100000) v = v * 10 + (c - '0');
      }
      digits = true;
    } else if (c == ';') {
      if (p.count < 4) ++p.count;
      sub = false;
      digits = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= 0x3C && c <= 0x3F) {
      p.privateMarker = true;
    } else {
      p.privateMarker = true;  // intermediate bytes: nothing we know
    }
  }
  if (i == len) {
    if (!final) return NeedMore;
    if (len == 2) *rec = Key('[', kAsciiScan[uint8_t('[')], kShiftAlt);
    *used = len;
    return Done;
  }
  if (digits || p.count > 0)
    if (p.count < 4) ++p.count;
  *used = i + 1;
  if (buf[2] == '<' && (buf[i] == 'M' || buf[i] == 'm')) {
    *rec = SgrMouse(buf, i);
    return Done;
  }
  if (p.privateMarker) return Done;
  uint8_t f = buf[i];
  int p1 = p.count > 0 ? p.value[0] : 0;
  uint16_t shift = ModifierShift(p.count > 1 ? p.value[1] : 0);
  if (f == '~') {
    if (p1 == 27 && p.count >= 3) {  // modifyOtherKeys: 27 ; mod ; code ~
      *rec = CodeKey(dec, uint32_t(p.value[2]), shift);
      return Done;
    }
    for (const TildeKey& k : kTildeKeys)
      if (k.param == p1) *rec = Key(0, k.scan, shift);
    return Done;
  }
  if (f == 'u') {
    if (p1 > 0) *rec = CodeKey(dec, uint32_t(p1), shift);
    return Done;
  }
  for (const FinalKey& k : kFinalKeys)
    if (k.final == char(f)) *rec = Key(k.ch, k.scan, shift);
  return Done;
}

// ESC O [modifier] final.
Result Ss3(const uint8_t* buf, int len, bool final, InputRecord* rec, int* used) {
  *rec = kDropped;
  int i = 2, mod = 0;
  while (i < len && buf[i] >= '0' && buf[i] <= '9') {
    if (mod < 1000) mod = mod * 10 + (buf[i] - '0');
    ++i;
  }
  if (i == len) {
    if (!final) return NeedMore;
    if (len == 2) *rec = Key('o', Scan::O, kShiftAlt);  // Alt+O typed alone
    *used = len;
    return Done;
  }
  uint8_t f = buf[i];
  if (f < 0x40 || f > 0x7E) {
    if (i == 2) {  // Alt+O and then another key at once
      *rec = Key('o', Scan::O, kShiftAlt);
      *used = 2;
    } else {
      *used = i;
    }
    return Done;
  }
  *used = i + 1;
  uint16_t shift = ModifierShift(mod);
  for (const FinalKey& k : kFinalKeys)
    if (k.final == char(f) && f != 'Z') *rec = Key(k.ch, k.scan, shift);
  for (const FinalKey& k : kKeypadKeys)
    if (k.final == char(f)) *rec = Key(k.ch, k.scan, shift);
  return Done;
}

// 1 the pending bytes start with a terminfo string (*hit set), 0 they are a proper prefix of
// one, -1 neither.
int MatchExtra(const KeyDecoder* dec, const uint8_t* buf, int len, const KeySequence** hit) {
  bool prefix = false;
  *hit = nullptr;
  for (int e = 0; e < dec->extraCount; ++e) {
    const KeySequence& s = dec->extra[e];
    if (len >= s.length) {
      if (memcmp(buf, s.bytes, s.length) == 0 && (!*hit || s.length > (*hit)->length)) *hit = &s;
    } else if (memcmp(buf, s.bytes, size_t(len)) == 0) {
      prefix = true;
    }
  }
  if (prefix) return 0;
  return *hit ? 1 : -1;
}

Result Parse(const KeyDecoder* dec, const uint8_t* buf, int len, bool final, InputRecord* rec,
             int* used) {
  if (buf[0] != kEsc) return PlainKey(dec, buf, len, final, rec, used);
  if (len == 1) {
    if (!final) return NeedMore;
    *rec = Key(0x1B, Scan::Esc, 0);
    *used = 1;
    return Done;
  }
  const KeySequence* hit;
  int m = MatchExtra(dec, buf, len, &hit);
  if (m == 0 && !final) return NeedMore;
  if (hit) {
    *rec = Key(hit->ch, hit->scan, hit->shift);
    *used = hit->length;
    return Done;
  }
  if (buf[1] == '[') return Csi(dec, buf, len, final, rec, used);
  if (buf[1] == 'O') return Ss3(buf, len, final, rec, used);
  if (buf[1] == kEsc) {  // Esc, then a new sequence starts
    *rec = Key(0x1B, Scan::Esc, 0);
    *used = 1;
    return Done;
  }
  // ESC and a key: that key with Alt.
  Result r = PlainKey(dec, buf + 1, len - 1, final, rec, used);
  if (r == NeedMore) return NeedMore;
  ++*used;
  if (rec->kind == InputRecord::Key) rec->shift |= kShiftAlt;
  return Done;
}

constexpr uint8_t kPasteStart[] = {kEsc, '[', '2', '0', '0', '~'};
constexpr uint8_t kPasteEnd[] = {kEsc, '[', '2', '0', '1', '~'};
constexpr int kMarkerLength = 6;

// How many of the first bytes agree with the marker.
int MarkerMatch(const uint8_t* buf, int len, const uint8_t* marker) {
  int n = 0;
  while (n < len && n < kMarkerLength && buf[n] == marker[n]) ++n;
  return n;
}

// ESC [ ? 69 ; state $ y: the terminal's answer to the question about its margin mode.
void NoteModeReport(KeyDecoder* dec, const uint8_t* buf, int len) {
  static const char kPrefix[] = "\x1b[?69;";
  const int n = int(sizeof kPrefix - 1);
  if (len != n + 3 || memcmp(buf, kPrefix, size_t(n)) != 0) return;
  if (buf[n + 1] != '$' || buf[n + 2] != 'y' || buf[n] < '0' || buf[n] > '4') return;
  dec->marginModeReport = buf[n] == '0' ? 5 : uint8_t(buf[n] - '0');
}

// One byte inside a paste. A byte after an end marker shows the marker to be text.
void PasteByte(KeyDecoder* dec, uint8_t byte) {
  dec->pasteEnding = false;
  if (dec->pasteText.size() < kPasteKept + kMarkerLength)
    dec->pasteText.push_back(char(byte));
  else
    dec->pasteOverlong = true;
  if (byte == kPasteEnd[dec->endMatch])
    ++dec->endMatch;
  else
    dec->endMatch = byte == kEsc ? 1 : 0;
  if (dec->endMatch == kMarkerLength) {
    dec->pasteEnding = true;
    dec->endMatch = 0;
  }
}

// Takes complete records off the front of the pending bytes.
int Drain(KeyDecoder* dec, bool final, InputRecord* out, int room) {
  int count = 0;
  while (dec->pendingLength > 0) {
    InputRecord rec;
    int used = 0;
    if (MarkerMatch(dec->pending, dec->pendingLength, kPasteStart) == kMarkerLength) {
      dec->inPaste = true;
      dec->pasteEnding = dec->pasteOverlong = false;
      dec->endMatch = 0;
      dec->pasteText.clear();
      used = kMarkerLength;
      rec = kDropped;
    } else if (Parse(dec, dec->pending, dec->pendingLength, final, &rec, &used) == NeedMore) {
      break;
    }
    if (used < 1) used = 1;
    if (used > dec->pendingLength) used = dec->pendingLength;
    if (rec.kind == InputRecord::None && !dec->inPaste) NoteModeReport(dec, dec->pending, used);
    if (rec.kind == InputRecord::Mouse && dec->mouseOff) rec = kDropped;
    if ((rec.kind == InputRecord::Key || rec.kind == InputRecord::Mouse) && count < room)
      out[count++] = rec;
    dec->pendingLength -= used;
    memmove(dec->pending, dec->pending + used, size_t(dec->pendingLength));
    // The bytes after a start marker are the paste's, which takes them one by one.
    if (dec->inPaste) {
      int rest = dec->pendingLength;
      dec->pendingLength = 0;
      for (int i = 0; i < rest; ++i) PasteByte(dec, dec->pending[i]);
      break;
    }
  }
  return count;
}

// The paste as one record, once the quiet after its end marker (or after its last byte, when
// the marker never came) ran out.
int EndPaste(KeyDecoder* dec, InputRecord* out) {
  InputRecord rec{InputRecord::Paste, true, 0, 0, 0};
  if (!dec->pasteEnding) {
    rec.paste = InputRecord::kPasteUnended;
  } else {
    if (!dec->pasteOverlong) dec->pasteText.resize(dec->pasteText.size() - kMarkerLength);
    if (dec->pasteOverlong || dec->pasteText.size() > kPasteKept) {
      rec.paste = InputRecord::kPasteOverlong;
    } else {
      rec.paste = InputRecord::kPasted;
      rec.text.swap(dec->pasteText);
    }
  }
  bool empty = rec.paste == InputRecord::kPasted && rec.text.empty();
  dec->inPaste = dec->pasteEnding = dec->pasteOverlong = false;
  dec->endMatch = 0;
  dec->pasteText.clear();
  dec->pasteText.shrink_to_fit();
  if (empty) return 0;
  out[0] = std::move(rec);
  return 1;
}
}  // namespace

void KeyDecoderInit(KeyDecoder* dec) {
  *dec = KeyDecoder{};
}

bool KeyDecoderAddSequence(KeyDecoder* dec, const char* bytes, uint8_t scan, uint8_t ch,
                           uint16_t shift) {
  if (!bytes || bytes[0] != char(kEsc) || dec->extraCount >= kKeyExtraMax) return false;
  size_t n = strlen(bytes);
  if (n < 2 || n > size_t(kKeySeqMax)) return false;
  KeySequence& s = dec->extra[dec->extraCount++];
  memcpy(s.bytes, bytes, n);
  s.length = uint8_t(n);
  s.scan = scan;
  s.ch = ch;
  s.shift = shift;
  return true;
}

int KeyDecoderFeed(KeyDecoder* dec, uint8_t byte, InputRecord* out) {
  if (dec->inPaste) {
    PasteByte(dec, byte);
    return 0;
  }
  if (dec->skipping) {
    if (byte >= 0x20 && byte <= 0x3F) return 0;
    dec->skipping = false;
    if (byte >= 0x40 && byte <= 0x7E) return 0;  // its final byte
  }
  if (dec->pendingLength == kKeySeqMax) {
    // A prefix this long is no key we know: drop it, and the rest of its parameters with it.
    dec->skipping = dec->pending[1] == '[' || dec->pending[1] == 'O';
    dec->pendingLength = 0;
    if (dec->skipping) return KeyDecoderFeed(dec, byte, out);
  }
  dec->pending[dec->pendingLength++] = byte;
  return Drain(dec, false, out, kKeyFeedMax);
}

int KeyDecoderFlush(KeyDecoder* dec, InputRecord* out) {
  if (dec->inPaste) return EndPaste(dec, out);
  int count = Drain(dec, true, out, kKeyFeedMax);
  dec->pendingLength = 0;
  dec->skipping = false;
  return count;
}

bool KeyDecoderPending(const KeyDecoder* dec) {
  return dec->inPaste || dec->pendingLength > 0 || dec->skipping;
}

int KeyDecoderQuietMs(const KeyDecoder* dec, int escapeDelayMs) {
  if (dec->inPaste) return dec->pasteEnding ? escapeDelayMs : kPasteQuietMs;
  return dec->pendingLength > 0 || dec->skipping ? escapeDelayMs : -1;
}

void KeyDecoderReset(KeyDecoder* dec) {
  dec->pendingLength = 0;
  dec->skipping = false;
  dec->inPaste = dec->pasteEnding = dec->pasteOverlong = false;
  dec->endMatch = 0;
  dec->pasteText.clear();
  dec->pasteText.shrink_to_fit();
}

int EscapeDelayMs(const char* text) {
  constexpr int kDefault = 50, kMost = 10000;
  if (!text || !*text) return kDefault;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return kDefault;
    if (value <= kMost) value = value * 10 + (*p - '0');
  }
  return value > kMost ? kMost : int(value);
}
