// Terminal input bytes to PC key records: a pure state machine, no tty, no clock. The reader feeds
// every byte it reads and calls KeyDecoderFlush when no byte followed a pending prefix within the
// escape wait, which is how a lone Esc (and Alt+[ or Alt+O) is told from a sequence.
//
// Bracketed paste: the bytes between ESC [ 200 ~ and ESC [ 201 ~ come out as one Paste record
// holding them all, never as keys. An end marker ends the paste only when the input then stays
// quiet for the escape wait: bytes that follow it in the same burst are text, the marker too, so
// that pasted text holding the marker cannot end its paste early and type the rest as keys. A
// paste whose end marker never comes ends after kPasteQuietMs of quiet as kPasteUnended.
//
// Mouse reports come as Mouse records: the SGR form ESC [ < b ; x ; y M (press, motion, wheel) or
// m (release), and, while legacyMouse is set, the older ESC [ M b x y of terminals without it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "layer/device.h"

constexpr int kKeySeqMax = 24;           // longest sequence kept (a mouse report on a wide screen)
constexpr int kKeyExtraMax = 48;         // terminal-specific strings added from terminfo
constexpr int kKeyFeedMax = kKeySeqMax;  // records one feed or flush can give at most
constexpr int kPasteQuietMs = 1000;      // quiet inside a paste that ends it unended

struct KeySequence {
  uint8_t bytes[kKeySeqMax];
  uint8_t length;
  uint8_t scan;
  uint8_t ch;
  uint16_t shift;
};

struct KeyDecoder {
  uint8_t pending[kKeySeqMax];
  int pendingLength;
  bool skipping;          // inside a control sequence too long to be a key: dropped up to its end
  bool ctrlHIsBackspace;  // terminfo kbs is ^H: 0x08 is the Backspace key, not Ctrl+H
  bool inPaste;           // after a paste's start marker
  bool pasteEnding;       // the last bytes fed were an end marker: quiet now ends the paste
  bool pasteOverlong;     // more than kPasteKept bytes: the text is no longer kept
  bool legacyMouse;       // mouse reporting is on: ESC [ M and three bytes is a report
  bool mouseOff;          // reporting was turned off: a late report is dropped
  int endMatch;           // bytes of an end marker seen last
  std::string pasteText;  // the paste so far, any end marker fed in it included
  KeySequence extra[kKeyExtraMax];
  int extraCount;
  // The terminal's answer about its left and right margin mode (DECRPM for mode 69): 0 none
  // yet, else the state it gave (1 set, 2 reset, 3 and 4 for good, 0 unknown is kept as 5).
  uint8_t marginModeReport;
};

void KeyDecoderInit(KeyDecoder* dec);
// Adds a terminal's own key string (from terminfo). Only multi-byte strings that start with ESC
// are taken, so a strange entry can never remap a plain typed character. False when not taken.
bool KeyDecoderAddSequence(KeyDecoder* dec, const char* bytes, uint8_t scan, uint8_t ch,
                           uint16_t shift);
// Feeds one byte; writes the records it completes to out (room for kKeyFeedMax); their count.
int KeyDecoderFeed(KeyDecoder* dec, uint8_t byte, InputRecord* out);
// No more bytes came: completes or drops whatever is pending; the count of records written.
int KeyDecoderFlush(KeyDecoder* dec, InputRecord* out);
// True while a prefix or a paste waits for more bytes: a flush would then give or drop something.
bool KeyDecoderPending(const KeyDecoder* dec);
// How long the reader waits for the next byte before it flushes: the escape wait after a prefix
// or a paste's end marker, kPasteQuietMs inside a paste, -1 (no limit) when nothing is pending.
int KeyDecoderQuietMs(const KeyDecoder* dec, int escapeDelayMs);
// Drops any partial sequence and any paste (input flushed).
void KeyDecoderReset(KeyDecoder* dec);

// The escape wait in milliseconds from the ESCDELAY text, as curses takes it: a decimal number
// of 0 or more (capped at 10000); otherwise, or when absent, the default of 50.
int EscapeDelayMs(const char* text);
