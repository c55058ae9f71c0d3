// Names in UTF-8 and names that are not: listed, shown in the status line, the questions and the
// prompt as their characters by display width, and every operation acts on the real file. In
// the rows below a double-width character's second cell reads as a blank.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_ops_common.h"

namespace {
using ops_e2e::Exists;
using ops_e2e::ReadAll;
using ops_e2e::Session;

std::string B(int n) {
  return std::string(size_t(n), ' ');
}

struct Name {
  const char* host;
  const char* shown;  // as the listing, the questions and the File Screen show it
  const char* kind;   // the case's name
};

// The case's kind and its name as shown, not the bytes.
void PrintTo(const Name& n, std::ostream* os) {
  *os << n.kind << " (" << n.shown << ")";
}

const Name kNames[] = {
    {"caf\u00e9.txt", "caf\u00e9.txt", "Accented"},
    {"\u65e5\u672c.txt", "\u65e5 \u672c .txt", "DoubleWidth"},
    {"\U0001F600.txt", "\U0001F600 .txt", "Emoji"},
    {"e\u0301t.txt", "e\u0301t.txt", "CombiningMark"},  // the accent in its letter's cell
    {"bad\xff.txt", "bad\u2302FF.txt", "InvalidByte"},
    {"esc\x1b.txt",
     "esc\u2302"
     "1B.txt",
     "Control"},
    {"\u2302home.txt",
     "\u2302E2\u2302"
     "8C\u2302"
     "82home.txt",
     "EscapeCharacterItself"},
    // Clusters: each takes its cells whole. The terminal here joins no emoji: of the family sent
    // whole it keeps the first in the cluster's two cells, and what it drew past them is written
    // over.
    {"q\u0303x.txt", "q\u0303x.txt", "CombiningTilde"},
    {"\u0928\u092E\u0938\u094D\u0924\u0947", "\u0928\u092E\u0938\u094D\u0924\u0947", "Devanagari"},
    {"\U0001F468\u200D\U0001F469\u200D\U0001F467.fam", "\U0001F468\u200D .fam", "ZwjFamily"},
    // A bidi control would turn the name around ("abctxt.jpg"): shown as the bytes it is.
    {"a\u202Egpj.txt",
     "a\u2302E2\u2302"
     "80\u2302"
     "AEgpj.txt",
     "BidiOverride"},
};

class E2eUtf8Listing : public testing::TestWithParam<int> {};

TEST_P(E2eUtf8Listing, ListingStatusQuestionAndPrompt) {
  const int cols = GetParam();
  e2e::TempDir d;
  for (const Name& n : kNames) d.Add(n.host, "x");
  d.Add(("\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt"), "x");
  Session s;
  e2e::StartOptions o;
  o.args = {d.path};
  o.env = {"TZ=UTC"};
  o.cwd = d.path;
  o.cols = cols;
  ASSERT_TRUE(s.t.Start(o));
  // Byte order of the listed forms: "a\x7F" "b" "c" "e" "e\xCC" "q" "\x7F" "\xE0"
  // "\xE6\x97\xA5\xE6\x9C\xAC."
  // "\xE6..\xE8" "\xF0\x9F\x91" "\xF0\x9F\x98".
  // A row split after an escape, for reading, is in parentheses: one string on purpose.
  const std::vector<std::string> listing = {
      " <dir>   \u2191..",
      ("      1   a\u2302E2\u2302"
       "80\u2302"
       "AEgpj.txt"),
      "      1   bad\u2302FF.txt",
      "      1   caf\u00e9.txt",
      ("      1   esc\u2302"
       "1B.txt"),
      "      1   e\u0301t.txt",
      "      1   q\u0303x.txt",
      ("      1   \u2302E2\u2302"
       "8C\u2302"
       "82home.txt"),
      "      1   \u0928\u092E\u0938\u094D\u0924\u0947",
      "      1   \u65e5 \u672c .txt",
      "      1   \u65e5 \u672c \u8a9e \u306e \u30d5 \u30a1 \u30a4 \u30eb .txt",
      "      1   \U0001F468\u200D .fam",
      "      1   \U0001F600 .txt",
      " <drv>    /"};
  ASSERT_TRUE(s.t.WaitForRows(2, listing, {16, -1}));
  const std::string status = "Page: 1 of 1     IFS  Dir : " + d.path;
  EXPECT_TRUE(s.t.RowsAre(23, {status + B(cols - 1 - int(status.size())) + "\u2193"}));

  // The question names the entry by its characters; the prompt takes any character, Backspace
  // takes a whole one back, and the answer is the name given to the file.
  ASSERT_TRUE(s.Select(9));
  ASSERT_TRUE(s.Ask("r", "Rename"));
  const std::string question = "Rename \u65e5 \u672c .txt to > ";
  const int questionCells = 7 + 8 + 6;
  EXPECT_TRUE(s.t.RowsAre(12, {" \u2502" + question + B(cols - 4 - questionCells) + "\u2502"}));
  ASSERT_TRUE(s.t.Type("\u65b0\U0001F600x\u00e9"));
  ASSERT_TRUE(s.t.Key("Backspace"));
  ASSERT_TRUE(s.t.Key("Backspace"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.RowsAre(12, {" \u2502" + question + "\u65b0 \U0001F600 " +
                               B(cols - 4 - questionCells - 4) + "\u2502"}));
  EXPECT_EQ(s.t.CursorPos(), std::make_pair(12, 2 + questionCells + 4));
  ASSERT_TRUE(s.Answer(".txt", "Rename successful"));
  EXPECT_TRUE(Exists(d.Path("\u65b0\U0001F600.txt")));
  EXPECT_FALSE(Exists(d.Path("\u65e5\u672c.txt")));

  if (cols == 80) {
    // The FAT view: a base name of eight cells, cut between characters.
    ASSERT_TRUE(s.t.Key("Alt+F"));
    // An escape is one unit too: what does not fit of it is left blank.
    ASSERT_TRUE(s.t.WaitForText(2, "\u2191..           <dir>"));
    EXPECT_TRUE(s.t.RowsAre(2,
                            {"\u2191..",
                             ("a\u2302E2\u2302"
                              "80  txt"),
                             "bad\u2302FF   txt", "caf\u00e9     txt",
                             ("esc\u2302"
                              "1B   txt"),
                             "e\u0301t       txt", "q\u0303x       txt",
                             ("\u2302E2\u2302"
                              "8C   txt"),
                             "\u0928\u092E\u0938\u094D\u0924\u0947        ",
                             "\u65b0 \U0001F600      txt", "\u65e5 \u672c \u8a9e \u306e  txt",
                             "\U0001F468\u200D        fam", "\U0001F600        txt"},
                            {0, 12}));
  }
  EXPECT_TRUE(s.Quit());
}

INSTANTIATE_TEST_SUITE_P(Widths, E2eUtf8Listing, testing::Values(80, 132));

// A character typed into a prompt that joins the cluster before it is drawn with it, and
// Backspace takes back whole clusters. The terminal here joins no emoji.
TEST(E2eUtf8Names, PromptDrawsClustersWhole) {
  e2e::TempDir d({{"a.txt", "x"}});
  Session s;
  ASSERT_TRUE(s.Open(d.path, "a.txt"));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("r", "Rename a.txt to >"));
  const std::string question = " \u2502Rename a.txt to > ";
  ASSERT_TRUE(s.t.Type("q\u0303\U0001F468\u200D\U0001F469z"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.RowsAre(12, {question + "q\u0303\U0001F468\u200D z" + B(54) + "\u2502"}));
  EXPECT_EQ(s.t.CursorPos(), std::make_pair(12, 2 + 18 + 4));
  // Backspace takes back a whole cluster: z, then the emoji sequence, then q with its mark.
  ASSERT_TRUE(s.t.Key("Backspace"));
  ASSERT_TRUE(s.t.Key("Backspace"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.RowsAre(12, {question + "q\u0303" + B(57) + "\u2502"}));
  EXPECT_EQ(s.t.CursorPos(), std::make_pair(12, 2 + 18 + 1));
  ASSERT_TRUE(s.t.Key("Backspace"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.RowsAre(12, {question + B(58) + "\u2502"}));
  EXPECT_EQ(s.t.CursorPos(), std::make_pair(12, 2 + 18));
  ASSERT_TRUE(s.t.Key("Esc"));
  EXPECT_TRUE(s.Quit());
}

// In a locale without UTF-8 a byte beyond ASCII is its escape, so that names that differ never
// look alike; the name acted on is the real one.
TEST(E2eUtf8Names, WithoutUtf8NamesStayApart) {
  e2e::TempDir d({{"caf\u00e9.txt", "accented"}, {"cafe.txt", "plain"}});
  Session s;
  e2e::StartOptions o;
  o.args = {d.path};
  o.env = {"TZ=UTC", "LANG=C", e2e::RootOnlyMounts()};
  o.cwd = d.path;
  ASSERT_TRUE(s.t.Start(o));
  // Without UTF-8 the marker glyph and the arrows are their ASCII look-alikes.
  ASSERT_TRUE(s.t.WaitForRows(
      2, {" <dir>   ^..", "      5   cafe.txt", "      8   caf^C3^A9.txt", " <drv>    /"},
      {16, -1}));
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForText(2, "accented"));
  EXPECT_TRUE(s.t.RowsAre(2, {"accented"}, {0, 79}));
  ASSERT_TRUE(s.t.Key("Esc"));
  EXPECT_TRUE(s.Quit());
}

// Each name viewed, copied, renamed and deleted: the file shown is the file changed.
class E2eUtf8EachName : public testing::TestWithParam<Name> {};

TEST_P(E2eUtf8EachName, ViewedCopiedRenamedDeleted) {
  const Name& n = GetParam();
  e2e::TempDir d;
  d.Add(n.host, "the body");
  std::filesystem::create_directory(d.Path("sub"));
  Session s;
  ASSERT_TRUE(s.Open(d.path, "sub"));
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForText(2, "the body"));
  EXPECT_TRUE(s.t.RowsAre(2, {"the body"}, {0, 79}));
  EXPECT_TRUE(s.t.RowsAre(23, {"File: " + d.path + "/" + n.shown}, {22, -1}));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitForText(4, n.shown));

  ASSERT_TRUE(s.Ask("c", std::string("Copy ") + n.shown + " to >"));
  ASSERT_TRUE(s.Answer("sub", "Copy successful"));
  EXPECT_EQ(ReadAll(d.Path(std::string("sub/") + n.host)), "the body");

  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("r", std::string("Rename ") + n.shown + " to >"));
  ASSERT_TRUE(s.Answer("renamed", "Rename successful"));
  EXPECT_EQ(ReadAll(d.Path("renamed")), "the body");
  EXPECT_FALSE(Exists(d.Path(n.host)));

  ASSERT_TRUE(s.Select(1));  // .. sub renamed: into sub, where the copy is
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForText(3, n.shown));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("d", std::string("Delete ") + n.shown + ". Are you sure?"));
  ASSERT_TRUE(s.t.Type("y"));
  ASSERT_TRUE(
      s.t.WaitFor([&] { return !Exists(d.Path(std::string("sub/") + n.host)); }, "the delete"));
  EXPECT_TRUE(Exists(d.Path("renamed")));
  EXPECT_TRUE(s.Quit());
}

INSTANTIATE_TEST_SUITE_P(Names, E2eUtf8EachName, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<Name>& info) {
                           return std::string(info.param.kind);
                         });
}  // namespace

namespace {
// The row that holds the light bar (the default bar colour in its name column), or "".
std::string BarRow(const e2e::Terminal& t) {
  for (int r = 2; r < t.Rows() - 2; ++r)
    if (t.CellAt(r, 30).attr == 0x4F) return t.Row(r);
  return "";
}

// Locate mode takes any character, shows it by width, and finds names folded for every letter.
TEST(E2eUtf8Names, LocateModeFoldsEveryLetter) {
  e2e::TempDir d({{"abc.txt", "x"},
                  {"\u00c9mile.txt", "x"},
                  {"\u03a3\u03bf\u03c6.txt", "x"},
                  {"\u65e5\u672c.txt", "x"}});
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-P0", "-Y0", d.path};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForScreenContains("F2=LocStart"));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForText(1, "F2=LocEnd"));
  const struct {
    const char* typed;
    const char* keyCells;  // columns 39 to 46 of the key row
    const char* entry;
  } steps[] = {
      {"\u00e9m", ">\u00e9m<", "\u00c9mile.txt"},
      {"\u03c3", ">\u03c3<", "\u03a3\u03bf\u03c6.txt"},
      {"\u65e5", ">\u65e5 <", "\u65e5 \u672c .txt"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(t.Type(step.typed));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(t.RowsAre(1, {step.keyCells}, {39, 8}));
    EXPECT_NE(BarRow(t).find(step.entry), std::string::npos) << t.Dump();
  }
  // Backspace takes the whole character back.
  ASSERT_TRUE(t.Key("Backspace"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(1, {"><"}, {39, 8}));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace
