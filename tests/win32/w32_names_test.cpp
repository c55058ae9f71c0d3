// Names outside the ANSI code page: the program's UTF-8 form of the wide names, and the file
// calls, the command line and the console keys that carry them.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "layer/files.h"
#include "layer/system.h"
#include "layer/win32/console_keys.h"
#include "layer/win32/quoting.h"
#include "layer/win32/win32_common.h"
#include "w32_fixture.h"

namespace {
std::string Program(const std::wstring& wide) {
  char out[1024];
  size_t needed = ProgramText(wide.c_str(), out, sizeof out);
  EXPECT_LT(needed, sizeof out);
  return out;
}

struct FormCase {
  std::wstring wide;
  std::string program;
};

// Each unit that shows is its UTF-8; one that cannot (a control, the marker glyph, a surrogate
// without its pair) is its bytes in the marker form. Either way the form gives the same units back.
TEST(W32Names, ProgramFormOfWideNames) {
  const FormCase cases[] = {
      {L"NOTE.TXT", "NOTE.TXT"},
      {L"caf\u00E9.txt", "caf\xC3\xA9.txt"},
      {L"\u65E5\u672C.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {L"\U0001F600 a.txt", "\xF0\x9F\x98\x80 a.txt"},  // a surrogate pair: one character
      {L"e\u0301", "e\xCC\x81"},                        // a combining accent stays a character
      {L"a\u2302b",
       "a\x7F"
       "E2\x7F"
       "8C\x7F"
       "82b"},
      {L"del\x7F",
       "del\x7F"
       "7F"},
      {L"c1\x85",
       "c1\x7F"
       "C2\x7F"
       "85"},
      {L"hi\xD83D.txt",
       "hi\x7F"
       "ED\x7F"
       "A0\x7F"
       "BD.txt"},  // a high half alone
      {L"\xDE00lo",
       "\x7F"
       "ED\x7F"
       "B8\x7F"
       "80lo"},  // a low half alone
      {L"\xDE00\xD83D",
       "\x7F"
       "ED\x7F"
       "B8\x7F"
       "80\x7F"
       "ED\x7F"
       "A0\x7F"
       "BD"},  // reversed
      // A bidi control or an invisible character that joins nothing would make the name look
      // like another; a joiner inside an emoji sequence stays.
      {L"a\u202Eb",
       "a\x7F"
       "E2\x7F"
       "80\x7F"
       "AEb"},
      {L"a\u200Bb",
       "a\x7F"
       "E2\x7F"
       "80\x7F"
       "8Bb"},
      {L"\U0001F468\u200D\U0001F469", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
      {L"a\u200Db",
       "a\x7F"
       "E2\x7F"
       "80\x7F"
       "8Db"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(Program(c.wide), c.program);
    WCHAR back[64];
    ASSERT_EQ(WideText(c.program.c_str(), back, 64), 0);
    EXPECT_EQ(std::wstring(back), c.wide);
    std::wstring line;
    ASSERT_EQ(WideString(c.program.c_str(), &line), 0);
    EXPECT_EQ(line, c.wide);
  }
}

// A name holding a character that the calls reserve (a Unix name under Wine) is listed with it
// escaped, and that form is refused alone and inside a path: taken as it is, "back\slash.txt"
// would name "slash.txt" in "back". A path itself keeps its separators and drive.
TEST(W32Names, ReservedCharactersInANameAreEscapedAndRefused) {
  const char reserved[] = "\\/:*?\"<>|";
  const char kHexDigits[] = "0123456789ABCDEF";
  for (const char* c = reserved; *c; ++c) {
    std::wstring wide = L"back";
    wide += WCHAR(*c);
    wide += L"slash.txt";
    std::string form =
        std::string("back\x7F") + kHexDigits[*c >> 4] + kHexDigits[*c & 15] + "slash.txt";
    SCOPED_TRACE(form);
    char listed[kListedNameSize];
    ListedName(wide.c_str(), listed, sizeof listed);
    EXPECT_EQ(std::string(listed), form);
    WCHAR out[kWinPathSize];
    EXPECT_EQ(WideText(form.c_str(), out, kWinPathSize), 123);
    EXPECT_EQ(WideText(("C:\\dir\\" + form).c_str(), out, kWinPathSize), 123);
    std::wstring line;
    EXPECT_EQ(WideString(("edit " + form).c_str(), &line), 123);
  }
  // The calls drop a name's trailing dots and blanks ("a." would open "a"): the last one is
  // escaped and refused the same way; "." and ".." and inner ones stay.
  const FormCase trailing[] = {{L"a.",
                                "a\x7F"
                                "2E"},
                               {L"b ",
                                "b\x7F"
                                "20"},
                               {L"c..",
                                "c.\x7F"
                                "2E"},
                               {L".", "."},
                               {L"..", ".."},
                               {L"a.b c", "a.b c"}};
  for (const FormCase& c : trailing) {
    SCOPED_TRACE(c.program);
    char listed[kListedNameSize];
    ListedName(c.wide.c_str(), listed, sizeof listed);
    EXPECT_EQ(std::string(listed), c.program);
    WCHAR out[kWinPathSize];
    EXPECT_EQ(WideText(listed, out, kWinPathSize),
              c.program.find('\x7F') == std::string::npos ? 0 : 123);
  }
  EXPECT_EQ(Program(L"C:\\a\\b/c*.t?t"), "C:\\a\\b/c*.t?t");
  char listed[kListedNameSize];
  ListedName(L"plain name.txt", listed, sizeof listed);
  EXPECT_STREQ(listed, "plain name.txt");
}

// Texts that no wide name gives are refused, and the path limit counts UTF-16 units as the system
// does, with the zero in MAX_PATH: 259 characters of three UTF-8 bytes each still fit, 260 do not.
TEST(W32Names, RefusedTextsAndThePathLimit) {
  WCHAR out[kWinPathSize];
  const char* broken[] = {"\x7FZZ",
                          "a\x7F"
                          "4",
                          "\xFF.txt", "\xE6\x97", "\xC0\xAF"};
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    EXPECT_EQ(WideText(text, out, kWinPathSize), 123);
    std::wstring line;
    EXPECT_EQ(WideString(text, &line), 123);
  }
  std::string fits, longer;
  for (size_t i = 0; i + 1 < MAX_PATH; ++i) fits += "\xE6\x97\xA5";
  longer = fits + "x";
  EXPECT_EQ(WideText(fits.c_str(), out, kWinPathSize), 0);
  EXPECT_EQ(wcslen(out), size_t(MAX_PATH - 1));
  EXPECT_EQ(WideText(longer.c_str(), out, kWinPathSize), 206);
  EXPECT_EQ(WideText((longer + "yz").c_str(), out, kWinPathSize), 206);
  EXPECT_EQ(WideText("\xF0\x9F\x98\x80", out, 2), 206);  // the pair needs two units and a zero

  // Cut to fit, never inside a character or a marker form.
  char small[8];
  EXPECT_EQ(ProgramText(L"ab\u65E5\u65E5", small, sizeof small), 8u);
  EXPECT_STREQ(small, "ab\xE6\x97\xA5");
  EXPECT_EQ(ProgramText(L"abcde\x7F", small, sizeof small), 8u);
  EXPECT_STREQ(small, "abcde");
}

std::map<std::string, FindRecord> FindAll(const char* pattern) {
  std::map<std::string, FindRecord> found;
  SearchHandle search = nullptr;
  FindRecord record{};
  if (DosFindFirst(pattern, &search, &record) != 0) return found;
  do found[record.name] = record;
  while (DosFindNext(search, &record) == 0);
  CloseFind(search);
  return found;
}

std::string ReadAll(const char* name) {
  FileHandle handle = nullptr;
  if (DosOpen(name, &handle) != 0) return "(not opened)";
  char buffer[64];
  uint32_t n = 0;
  DosRead(handle, buffer, sizeof buffer, &n);
  CloseFile(handle);
  return std::string(buffer, n);
}

// Names that the ANSI code page gives as the same "??.txt": each is listed by its own UTF-8 name,
// and every call acts on that file and no other.
TEST(W32Names, ListedNamesOpenCopyRenameAndDelete) {
  W32TempDir dir;
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC.txt";  // 日本.txt
  const std::string china = "\xE4\xB8\xAD\xE5\x9B\xBD.txt";  // 中国.txt
  const std::string smile = "\xF0\x9F\x98\x80 face.txt";     // 😀 face.txt
  const std::string marker = "\xE2\x8C\x82.txt";             // ⌂.txt, a real marker glyph
  const std::string markerForm =
      "\x7F"
      "E2\x7F"
      "8C\x7F"
      "82.txt";
  dir.Add(japan, "japan");
  dir.Add(china, "china");
  dir.Add(smile, "smile");
  dir.Add(marker, "marker");
  dir.Add("\xE7\x9B\xAE/", "");  // 目/
  auto found = FindAll("*.*");
  ASSERT_EQ(found.size(), 7u);
  for (const std::string& name : {japan, china, smile, markerForm, std::string("\xE7\x9B\xAE")}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(found.count(name), 1u);
    EXPECT_EQ(found[name].nameLength, name.size());
  }
  EXPECT_EQ(found[smile].size, 5u);
  EXPECT_EQ(FindAll("*.txt").size(), 4u);

  EXPECT_EQ(ReadAll(japan.c_str()), "japan");
  EXPECT_EQ(ReadAll(china.c_str()), "china");
  EXPECT_EQ(ReadAll(smile.c_str()), "smile");
  EXPECT_EQ(ReadAll(markerForm.c_str()), "marker");
  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo(china.c_str(), &info), 0);
  EXPECT_EQ(info.size, 5u);

  ASSERT_EQ(DosCopy(japan.c_str(), "\xE7\x9B\xAE", 0), 0);
  EXPECT_EQ(dir.Read("\xE7\x9B\xAE\\" + japan), "japan");
  ASSERT_EQ(DosCopy(markerForm.c_str(), "\xE7\x9B\xAE\\", 0), 0);
  EXPECT_EQ(dir.Read("\xE7\x9B\xAE\\" + marker), "marker");
  EXPECT_EQ(FindAll("\xE7\x9B\xAE\\*.*").size(), 4u);  // the copies, no temporary file

  const std::string renamed = "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E.txt";  // été 🌞.txt
  ASSERT_EQ(DosMove(china.c_str(), renamed.c_str()), 0);
  EXPECT_EQ(dir.Read(renamed), "china");
  EXPECT_EQ(dir.Read(japan), "japan");
  ASSERT_EQ(DosDelete(smile.c_str()), 0);
  found = FindAll("*.*");
  EXPECT_EQ(found.count(smile), 0u);
  EXPECT_EQ(found.count(china), 0u);
  EXPECT_EQ(found.count(renamed), 1u);
  EXPECT_EQ(found.count(japan), 1u);
  EXPECT_EQ(found.size(), 6u);
}

// A name whose program form is longer than a find record holds (255 bytes) is listed cut, with
// the marker, "#" and a hash of the whole name; the form reaches that file and no other, also one
// whose name is the cut part, and also as a directory along a path. Wine keeps names as UTF-8 of
// at most 255 bytes, so the names here are long in their escaped form: real marker glyphs.
TEST(W32Names, NamesTooLongForARecordGoByTheirHashForm) {
  W32TempDir dir;
  const std::string glyph = "\xE2\x8C\x82", form =
                                                "\x7F"
                                                "E2\x7F"
                                                "8C\x7F"
                                                "82";
  std::string cut, cutForm, base, baseForm;
  for (int i = 0; i < 26; ++i) cut += glyph, cutForm += form;  // what fits beside the hash
  for (int i = 0; i < 30; ++i) base += glyph, baseForm += form;
  const std::string name = base + ".txt";
  const std::string other = base + ".log";
  dir.Add(name, "long");
  dir.Add(other, "other");
  dir.Add(cut, "cut");
  dir.Add(base + " dir/", "");
  dir.Add(base + " dir/in.txt", "inside");
  auto found = FindAll("*.*");
  ASSERT_EQ(found.size(), 6u);
  std::vector<std::string> hashed;
  for (const auto& [listed, record] : found) {
    EXPECT_EQ(record.nameLength, listed.size());
    if (listed.size() == cutForm.size() + 18) {
      EXPECT_EQ(listed.substr(0, cutForm.size() + 2), cutForm + "\x7F#") << listed;
      hashed.push_back(listed);
    }
  }
  ASSERT_EQ(hashed.size(), 3u);
  EXPECT_EQ(found.count(cutForm), 1u);
  std::map<std::string, std::string> contents;
  for (const std::string& listed : hashed) contents[ReadAll(listed.c_str())] = listed;
  ASSERT_EQ(contents.size(), 3u);
  ASSERT_EQ(contents.count("long"), 1u);
  ASSERT_EQ(contents.count("other"), 1u);
  ASSERT_EQ(contents.count("(not opened)"), 1u);  // the directory
  EXPECT_EQ(ReadAll(cutForm.c_str()), "cut");
  EXPECT_EQ(ReadAll((contents["(not opened)"] + "\\in.txt").c_str()), "inside");
  char full[kPathSize];
  ASSERT_EQ(FullPathName(contents["long"].c_str(), full, sizeof full), 0);
  EXPECT_EQ(std::string(full), dir.path + "\\" + baseForm + ".txt");
  StartRecord record{};  // a command line holds the whole name
  record.program = "EDIT.COM";
  record.fileArg = contents["long"].c_str();
  char line[1024];
  ASSERT_EQ(BuildSessionLine(&record, line, sizeof line), 0);
  EXPECT_EQ(std::string(line), "EDIT.COM " + baseForm + ".txt");

  // A form that names no entry is refused, as a file and as a directory along a path.
  std::string missing = contents["long"];
  missing.back() = missing.back() == '0' ? '1' : '0';
  EXPECT_EQ(ReadAll(missing.c_str()), "(not opened)");
  FileHandle handle = nullptr;
  EXPECT_EQ(DosOpen(missing.c_str(), &handle), 2);
  EXPECT_EQ(DosOpen((missing + "\\in.txt").c_str(), &handle), 3);

  ASSERT_EQ(DosMove(contents["long"].c_str(), "short.txt"), 0);
  EXPECT_EQ(dir.Read("short.txt"), "long");
  ASSERT_EQ(DosDelete(contents["other"].c_str()), 0);
  EXPECT_EQ(dir.Read(other), "");
  EXPECT_EQ(dir.Read(cut), "cut");
}

// Directories, the current directory and full paths keep their names; so do environment values.
TEST(W32Names, DirectoriesFullPathsAndEnvironment) {
  W32TempDir dir;
  const std::string name = "\xD0\x9F\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80";  // При 😀
  ASSERT_EQ(DosCreateDir(name.c_str()), 0);
  ASSERT_EQ(DosSetCurrentDir(name.c_str()), 0);
  char full[kPathSize];
  ASSERT_EQ(FullPathName("a.txt", full, sizeof full), 0);
  EXPECT_EQ(std::string(full), dir.path + "\\" + name + "\\a.txt");
  ASSERT_EQ(PinCurrentDirectory(), 0);
  ASSERT_EQ(DosSetCurrentDir(".."), 0);
  ASSERT_EQ(ReturnToPinnedDirectory(), 0);
  ASSERT_EQ(FullPathName(".", full, sizeof full), 0);
  EXPECT_EQ(std::string(full), dir.path + "\\" + name);
  ASSERT_EQ(DosSetCurrentDir(".."), 0);
  ASSERT_EQ(DosEnterDirNoFollow(name.c_str()), 0);
  ASSERT_EQ(DosSetCurrentDir(".."), 0);
  ASSERT_EQ(DosDeleteDir(name.c_str()), 0);
  EXPECT_EQ(FindAll("*.*").size(), 2u);

  ASSERT_TRUE(SetEnvironmentVariableW(L"VTX_NAMES_TEST", L"C:\\\u65E5\u672C \U0001F600"));
  char value[64];
  ASSERT_EQ(GetEnvironment("VTX_NAMES_TEST", value, sizeof value), 0);
  EXPECT_STREQ(value, "C:\\\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
  SetEnvironmentVariableW(L"VTX_NAMES_TEST", nullptr);
}

// The command line as the system splits it, each argument in the program's form, and back to the
// same wide text.
TEST(W32Names, ArgumentsOfTheWideCommandLine) {
  const std::wstring line =
      L"vantrex.exe /P0 \"C:\\\u65E5\u672C\\\U0001F600 a.txt\" caf\u00E9 a\u2302 \"\"";
  const std::string expected[] = {"vantrex.exe",
                                  "/P0",
                                  "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xF0\x9F\x98\x80 a.txt",
                                  "caf\xC3\xA9",
                                  "a\x7F"
                                  "E2\x7F"
                                  "8C\x7F"
                                  "82",
                                  ""};
  const std::wstring wide[] = {L"vantrex.exe", L"/P0",     L"C:\\\u65E5\u672C\\\U0001F600 a.txt",
                               L"caf\u00E9",   L"a\u2302", L""};
  int argc = 0;
  char** argv = ProgramArguments(line.c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(argc, 6);
  for (int i = 0; i < argc; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(argv[i]), expected[i]);
    WCHAR back[64];
    ASSERT_EQ(WideText(argv[i], back, 64), 0);
    EXPECT_EQ(std::wstring(back), wide[i]);
  }
  EXPECT_EQ(argv[argc], nullptr);
}

KEY_EVENT_RECORD KeyRecord(bool down, WCHAR unit, WORD scan, DWORD state = 0) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down;
  key.wRepeatCount = 1;
  key.wVirtualScanCode = scan;
  key.uChar.UnicodeChar = unit;
  key.dwControlKeyState = state;
  return key;
}

struct KeyCase {
  const char* what;
  std::vector<KEY_EVENT_RECORD> records;  // fed in order; the last one is checked
  bool gives;
  bool down;
  uint8_t ch, scan;
  uint16_t shift;
  char32_t uch;
};

// A character without a CP437 byte still comes with itself; the two records of a surrogate pair
// give one key, also with the first half's release between them.
TEST(W32Names, WideKeyRecords) {
  const KeyCase cases[] = {
      {"a letter", {KeyRecord(true, 'a', 0x1E)}, true, true, 'a', 0x1E, 0, U'a'},
      {"Shift+A", {KeyRecord(true, 'A', 0x1E, SHIFT_PRESSED)}, true, true, 'A', 0x1E, 1, U'A'},
      {"Enter", {KeyRecord(true, 13, 0x1C)}, true, true, 13, 0x1C, 0, 0},
      {"Up", {KeyRecord(true, 0, 0x48)}, true, true, 0, 0x48, 0, 0},
      {"Alt+X", {KeyRecord(true, 0, 0x2D, LEFT_ALT_PRESSED)}, true, true, 0, 0x2D, 8, 0},
      {"Ctrl+A", {KeyRecord(true, 1, 0x1E, RIGHT_CTRL_PRESSED)}, true, true, 1, 0x1E, 4, 0},
      {"e acute", {KeyRecord(true, 0xE9, 0x03)}, true, true, 0x82, 0x03, 0, 0xE9},
      {"a CJK character", {KeyRecord(true, 0x65E5, 0)}, true, true, 0, 0x29, 0, 0x65E5},
      {"omega on a key", {KeyRecord(true, 0x3C9, 0x2D)}, true, true, 0, 0x29, 0, 0x3C9},
      {"its release", {KeyRecord(false, 0x65E5, 0)}, true, false, 0, 0x29, 0, 0x65E5},
      {"a first half", {KeyRecord(true, 0xD83D, 0)}, false, true, 0, 0, 0, 0},
      {"a pair",
       {KeyRecord(true, 0xD83D, 0), KeyRecord(true, 0xDE00, 0)},
       true,
       true,
       0,
       0x29,
       0,
       0x1F600},
      {"a pair with a release between",
       {KeyRecord(true, 0xD83D, 0), KeyRecord(false, 0xD83D, 0), KeyRecord(true, 0xDE00, 0)},
       true,
       true,
       0,
       0x29,
       0,
       0x1F600},
      {"a second half alone", {KeyRecord(true, 0xDE00, 0)}, false, true, 0, 0, 0, 0},
      {"a first half before a letter",
       {KeyRecord(true, 0xD83D, 0), KeyRecord(true, 'b', 0x30)},
       true,
       true,
       'b',
       0x30,
       0,
       U'b'},
      {"a pair broken by a letter",
       {KeyRecord(true, 0xD83D, 0), KeyRecord(true, 'b', 0x30), KeyRecord(true, 0xDE00, 0)},
       false,
       true,
       0,
       0,
       0,
       0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    WideKeyState state;
    InputRecord rec{};
    bool gives = false;
    for (const KEY_EVENT_RECORD& key : c.records) gives = DecodeKeyRecord(&state, key, &rec);
    ASSERT_EQ(gives, c.gives);
    if (!gives) continue;
    EXPECT_EQ(rec.kind, InputRecord::Key);
    EXPECT_EQ(rec.down, c.down);
    EXPECT_EQ(rec.ch, c.ch);
    EXPECT_EQ(rec.scan, c.scan);
    EXPECT_EQ(rec.shift, c.shift);
    EXPECT_EQ(uint32_t(rec.uch), uint32_t(c.uch));
  }
}

MOUSE_EVENT_RECORD MouseRecord(SHORT x, SHORT y, DWORD buttons, DWORD flags, DWORD keys = 0) {
  MOUSE_EVENT_RECORD m{};
  m.dwMousePosition = {x, y};
  m.dwButtonState = buttons;
  m.dwEventFlags = flags;
  m.dwControlKeyState = keys;
  return m;
}

// The console's mouse records as the program's, in the order they came: a press and its drag and
// release, a double click's second press, the wheel both ways, a second button pressed while the
// first is held, and the moves without a button, which give nothing.
TEST(W32Names, MouseRecordsInOrder) {
  constexpr DWORD L = FROM_LEFT_1ST_BUTTON_PRESSED, R = RIGHTMOST_BUTTON_PRESSED;
  const DWORD up = DWORD(120) << 16, down = DWORD(WORD(-120)) << 16;
  const struct {
    MOUSE_EVENT_RECORD record;
    const char* want;  // action/button/row,col/shift, "" for none
  } steps[] = {
      {MouseRecord(5, 3, 0, MOUSE_MOVED), ""},
      {MouseRecord(5, 3, L, 0), "1/0/3,5/0"},
      {MouseRecord(9, 4, L, MOUSE_MOVED), "3/0/4,9/0"},
      {MouseRecord(9, 4, L | R, 0, SHIFT_PRESSED), "1/2/4,9/1"},
      {MouseRecord(9, 4, L, 0), "2/2/4,9/0"},
      {MouseRecord(9, 4, 0, 0), "2/0/4,9/0"},
      {MouseRecord(9, 4, L, DOUBLE_CLICK), "1/0/4,9/0"},
      {MouseRecord(9, 4, 0, 0), "2/0/4,9/0"},
      {MouseRecord(1, 2, up, MOUSE_WHEELED), "4/0/2,1/0"},
      {MouseRecord(1, 2, down, MOUSE_WHEELED, LEFT_CTRL_PRESSED), "5/0/2,1/4"},
      {MouseRecord(1, 2, up, MOUSE_HWHEELED), ""},
      {MouseRecord(200, 60, 0, MOUSE_MOVED), ""},
  };
  WideKeyState state;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.want);
    InputRecord rec{};
    bool gives = DecodeMouseRecord(&state, s.record, &rec);
    char got[48] = "";
    if (gives)
      snprintf(got, sizeof got, "%d/%d/%d,%d/%x", rec.mouse, rec.button, rec.row, rec.col,
               rec.shift);
    EXPECT_EQ(got, std::string(s.want));
    if (gives) {
      EXPECT_EQ(rec.kind, InputRecord::Mouse);
    }
  }
}
}  // namespace
