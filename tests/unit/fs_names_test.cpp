// Names and paths between the program's form and the host, and the errno table.
#include <cerrno>
#include <string>

#include "fs_fixture.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/names.h"
#include "layer/text.h"

namespace {
// Checks how names and paths are translated in both directions, and how errno values become the
// program's codes. Listed gives the form the program sees and Host turns such a form back, so a
// table of names run through both must return byte for byte. The FsPathErrors tests use the
// fixture because their results depend on real entries and on the current directory; the others
// work on strings and the environment.
std::string Listed(const std::string& host) {
  char out[kListedNameSize];
  ListedName(host.c_str(), out, sizeof out);
  return out;
}

// A refusal comes back as its code in angle brackets, so 15 reads "<15>" and does not pass for a
// translated path. The code pointer, when given, is written on success too, with 0.
std::string Host(const std::string& path, int* code = nullptr) {
  char out[kHostPathSize];
  int rc = HostPath(path.c_str(), out, sizeof out);
  if (code) *code = rc;
  return rc ? "<" + std::to_string(rc) + ">" : std::string(out);
}

struct NameCase {
  const char* host;
  const char* listed;  // null: not shown as itself, so an escape form
};

// clang-format off
const NameCase kNames[] = {
    {"plain.txt", "plain.txt"},
    {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},  // é
    {"\xE2\x95\x94"
     "box",
     "\xE2\x95\x94"
     "box"},                                                           // box drawing ╔
    {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},  // CJK
    {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                          // emoji
    {"e\xCC\x81", "e\xCC\x81"},                                        // combining accent
    {"ab:c", "ab:c"},  // ":" is fine past the second character
    {"sp ace", "sp ace"},
    {"caf\xE9", nullptr},       // Latin-1 byte
    {"\xFF\xFE", nullptr},      // invalid UTF-8
    {"a\\b", nullptr},          // backslash
    {"ctl\x01\x1B", nullptr},   // control bytes
    {"c1\xC2\x9B", nullptr},    // a C1 control (CSI) as a character
    {"a:b", nullptr},           // would read as a drive
    {"\xE2\x8C\x82", nullptr},  // the marker's own glyph, as a character
    {"x\x7F", nullptr},         // the marker byte itself
    {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
     "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},  // a joiner inside an emoji sequence
    {"abc\xE2\x80\xAEgpj.txt", nullptr},  // a bidi control: shown "abctxt.jpg"
    {"a\xE2\x80\x8B" "b", nullptr},      // a zero-width space
};
// clang-format on
}  // namespace

// Each listed form is translated back in three positions: alone, after a drive and directory, and
// before a further component. An escape must therefore hold wherever the name stands in a path.
TEST(FsNames, ListedFormsRoundTripExactly) {
  for (const NameCase& c : kNames) {
    std::string listed = Listed(c.host);
    if (c.listed) {
      EXPECT_EQ(listed, c.listed) << c.host;
    } else {
      // The exact spelling of an escape is left open. It must carry the marker and hold no control
      // byte below 0x20 and no backslash, which would split the name in two.
      EXPECT_NE(listed.find(kNameMarker), std::string::npos) << c.host;
      // Read as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and
      // fail the comparison.
      for (unsigned char byte : listed) EXPECT_TRUE(byte >= 0x20) << c.host;
      EXPECT_EQ(listed.find('\\'), std::string::npos) << c.host;
    }
    EXPECT_EQ(Host(listed), c.host) << "alone: " << listed;
    EXPECT_EQ(Host("C:\\d\\" + listed), std::string("/d/") + c.host) << listed;
    EXPECT_EQ(Host(listed + "\\x"), std::string(c.host) + "/x") << listed;
  }
}

// If two host names shared one listed form, an operation on one entry could reach the other.
TEST(FsNames, NamesANaiveSubstituteWouldMergeStayApart) {
  // A "?" substitute, a Latin-1 reading and the marker glyph typed as a character.
  const char* groups[][2] = {
      {"a\xE2\x98\x83"
       "b",
       "a\xE2\x98\x84"
       "b"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"caf\xE2\x8C\x82"
       "E9",
       "caf\xE9"},
  };
  for (auto& pair : groups) {
    EXPECT_NE(Listed(pair[0]), Listed(pair[1])) << pair[0];
    EXPECT_EQ(Host(Listed(pair[0])), pair[0]);
    EXPECT_EQ(Host(Listed(pair[1])), pair[1]);
  }
}

// Which characters would make a name look like another, by their neighbours.
TEST(FsNames, HiddenCharactersAndJoinersThatJoin) {
  const struct {
    const char* what;
    std::u32string name;
    std::string hidden;  // "x" for each character escaped
  } cases[] = {
      {"bidi controls", U"a\u061Cb\u200Ec\u200Fd\u202Ae\u202Ef\u2066g\u2069", ".x.x.x.x.x.x.x"},
      {"invisible", U"a\u200Bb\u2060c\uFEFF", ".x.x.x"},
      {"joiners between letters", U"a\u200Db\u200Cc", ".x.x."},
      {"joiners at the ends", U"\u200Da\u200C", "x.x"},
      {"an emoji sequence", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", "....."},
      {"after a variation selector", U"\U0001F441\uFE0F\u200D\U0001F5E8", "...."},
      {"a joiner before no emoji", U"\U0001F468\u200Dx", ".x."},
      {"a conjunct's half form", U"\u0915\u094D\u200D\u0937", "...."},
      {"a conjunct's non-joiner", U"\u0915\u094D\u200C\u0937", "...."},
      {"Persian non-joiner", U"\u0645\u06CC\u200C\u062E", "...."},
      {"a joiner beside a mark", U"e\u0301\u200Dx", "..x."},
      {"other format characters", U"a\u2061b\U000E0041\u06001", ".x.xx."},
      {"tags in an emoji flag", U"\U0001F3F4\U000E0067\U000E0062\U000E007F", "...."},
      {"a unit of no character", std::u32string(U"\0\u200Da", 3), ".x."},
  };
  for (const auto& c : cases) {
    bool hidden[16] = {};
    MarkHiddenInName(c.name.data(), c.name.size(), hidden);
    std::string got;
    for (size_t i = 0; i < c.name.size(); ++i) got += hidden[i] ? 'x' : '.';
    EXPECT_EQ(got, c.hidden) << c.what;
  }
}

// Without UTF-8 the terminal shows no character beyond ASCII as itself: every such byte is
// escaped, so that "café" and "cafe" stay apart, and the form still names the file.
TEST(FsNames, WithoutUtf8EveryByteBeyondAsciiEscaped) {
  SetNamesUtf8(0);
  EXPECT_EQ(Listed("caf\xC3\xA9.txt"),
            "caf\x7F"
            "C3\x7F"
            "A9.txt");
  EXPECT_EQ(Listed("cafe.txt"), "cafe.txt");
  EXPECT_EQ(Host(Listed("caf\xC3\xA9.txt")), "caf\xC3\xA9.txt");
  char out[64];
  ListedText("/tmp/\xE6\x97\xA5", out, sizeof out);
  EXPECT_STREQ(out,
               "/tmp/\x7F"
               "E6\x7F"
               "97\x7F"
               "A5");
  SetNamesUtf8(1);
  EXPECT_EQ(Listed("caf\xC3\xA9.txt"), "caf\xC3\xA9.txt");
  SetNamesUtf8(-1);
}

// A drive without a following separator is relative: "C:" gives "." and "C:rel" gives "rel", while
// "C:\" is the root. Doubled separators collapse to one, but a trailing one stays.
TEST(FsNames, PathForms) {
  const char* cases[][2] = {
      {"C:\\a\\b", "/a/b"},   {"/a/b", "/a/b"},  {"\\a\\b", "/a/b"}, {"c:/a\\b", "/a/b"},
      {"a\\b", "a/b"},        {"C:", "."},       {"C:rel", "rel"},   {"C:\\", "/"},
      {"a\\\\b//c", "a/b/c"}, {"dir\\", "dir/"}, {"..\\x", "../x"},  {"\\", "/"},
  };
  for (auto& c : cases) EXPECT_EQ(Host(c[0]), c[1]) << c[0];
  int code = 0;
  Host("D:\\x", &code);
  EXPECT_EQ(code, 15);
  Host("a:", &code);
  EXPECT_EQ(code, 15);
  Host("bad\x7Fzz", &code);
  EXPECT_NE(code, 0);  // a broken escape never stands for some other name
}

// Free text is not a path: the colon and the backslash pass unchanged both ways, where a file name
// holding a backslash would be escaped.
TEST(FsNames, TextsFromTheEnvironment) {
  char out[64];
  ListedText("/tmp/caf\xC3\xA9:x\\y", out, sizeof out);
  EXPECT_STREQ(out, "/tmp/caf\xC3\xA9:x\\y");
  char host[64];
  ASSERT_EQ(HostText(out, host, sizeof host), 0);
  EXPECT_STREQ(host, "/tmp/caf\xC3\xA9:x\\y");
  setenv("VTX_FS_TEST", "\xE6\x97\xA5", 1);
  ASSERT_EQ(GetEnvironment("VTX_FS_TEST", out, sizeof out), 0);
  ASSERT_EQ(HostText(out, host, sizeof host), 0);
  EXPECT_STREQ(host, "\xE6\x97\xA5");
  unsetenv("VTX_FS_TEST");
  // An unset variable is reported with 1.
  EXPECT_EQ(GetEnvironment("VTX_FS_TEST", out, sizeof out), 1);
}

TEST(FsErrors, ErrnoTable) {
  const int table[][2] = {
      {ENOENT, 2},      {EACCES, 5}, {EPERM, 5},     {EMFILE, 4},         {ENOMEM, 8},
      {EXDEV, 17},      {EBUSY, 32}, {EEXIST, 80},   {EINVAL, 87},        {ENOSPC, 112},
      {ENOTEMPTY, 145}, {EROFS, 19}, {ENOTDIR, 267}, {ENAMETOOLONG, 206},
  };
  for (auto& row : table) EXPECT_EQ(CodeFromErrno(row[0]), row[1]) << row[0];
  EXPECT_EQ(CodeFromErrno(EHWPOISON), CodeFromErrno(EHWPOISON));
  // An errno absent from the table above must still give a nonzero code, as 0 would read as
  // success.
  EXPECT_NE(CodeFromErrno(EHWPOISON), 0);
}

using FsPathErrors = FsFixture;

// The errno alone does not settle the code. ENOENT gives 2 when the parent directory exists and 3
// when it does not; EEXIST gives 183 for a directory and 80 for a file.
TEST_F(FsPathErrors, MissingDirectoryAndExistingEntry) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  EXPECT_EQ(PathErrorCode(ENOENT, "sub/none"), 2);
  EXPECT_EQ(PathErrorCode(ENOENT, "nodir/none"), 3);
  EXPECT_EQ(PathErrorCode(EEXIST, "sub"), 183);
  EXPECT_EQ(PathErrorCode(EEXIST, "file.txt"), 80);
}

// Dots are folded in the text alone: "a\..\b" becomes "\b" under the current directory although no
// "a" exists there.
TEST_F(FsPathErrors, FullPathNameResolvesLexically) {
  std::string cwd = "C:" + dir;
  for (char& c : cwd)
    if (c == '/') c = '\\';
  const char* cases[][2] = {
      {"x", "\\x"}, {"a\\..\\b", "\\b"}, {".\\y\\.", "\\y"}, {"C:", ""}, {"C:z", "\\z"},
  };
  char out[kHostPathSize];
  for (auto& c : cases) {
    ASSERT_EQ(FullPathName(c[0], out, sizeof out), 0) << c[0];
    EXPECT_EQ(std::string(out), cwd + c[1]) << c[0];
  }
  // A ".." at the root is dropped, so the second one here has no effect; the trailing backslash is
  // kept.
  ASSERT_EQ(FullPathName("/a/../../b\\", out, sizeof out), 0);
  EXPECT_STREQ(out, "C:\\b\\");
  ASSERT_EQ(FullPathName("C:\\", out, sizeof out), 0);
  EXPECT_STREQ(out, "C:\\");
  EXPECT_EQ(FullPathName("D:\\x", out, sizeof out), 15);
  char tiny[4];
  // A result that does not fit is refused with 206.
  EXPECT_EQ(FullPathName("long-name", tiny, sizeof tiny), 206);
}
