// The search keys added for logs, seen from the terminal: Shift+F3 backward with the wrap, Alt+R
// and its option letter, a refused expression, every match of the page lit, the history of the
// search prompt, and Esc stopping a long search.
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

constexpr uint8_t kText = 0x1F, kMark = 0x4F, kMatch = 0x2F;

bool Open(Terminal& t, const std::string& path) {
  StartOptions o;
  o.args = {"-P0", path};
  return t.Start(o) && t.WaitForText(1, "F1=Help") && t.WaitIdle();
}

std::string Attrs(const Terminal& t, int row, int count = 30) {
  return t.AttrLetters(row, {{kText, 't'}, {kMark, 'm'}, {kMatch, 'a'}}).substr(0, size_t(count));
}

// The message box's middle row with a centred text.
std::string Box(const std::string& text) {
  size_t front = (76 - text.size()) / 2;
  return "\u2502" + std::string(front, ' ') + text + std::string(76 - text.size() - front, ' ') +
         "\u2502";
}

bool Search(Terminal& t, const char* text) {
  return t.Key("F2") && t.WaitForScreenContains("search>") && t.Type(text) && t.Key("Enter");
}

TEST(E2eFileSearchKeys, BackwardRegexLitAndHistory) {
  std::string bytes = "first id=12 and id=7\r\n";
  for (int i = 0; i < 30; ++i) bytes += "filler " + std::to_string(i) + "\r\n";
  bytes += "last id=345\r\n";
  TempDir dir({{"s.log", bytes}});
  Terminal t;
  ASSERT_TRUE(Open(t, dir.Path("s.log")));
  // Alt+R: the R letter among the options, the prompt says it, and the matches are lit.
  ASSERT_TRUE(t.Key("Alt+R"));
  ASSERT_TRUE(t.WaitForRows(
      0, {"Goto sPec Quit \\ /                                                Opts:BcTwhRUe"},
      {0, 79}));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForScreenContains("\u2193Case-insensitive regex search>"));
  ASSERT_TRUE(t.Type("id=[0-9]+"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"id=[0-9]+\" found")}, {1, 78}));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Attrs(t, 2), "ttttttmmmmmtttttaaaatttttttttt");
  // Shift+F3 from the first match goes round to the last one, on the last line.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Shift+F3"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Search wrapped")}, {1, 78}));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(2, {"last id=345", ""}, {0, 79}));
  EXPECT_EQ(t.Row(23).substr(0, 22), "32 of 32         1    ");
  EXPECT_EQ(Attrs(t, 2, 12), "tttttmmmmmmt");
  // Backward again: the second match of the first line, then its first.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Shift+F3"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"id=[0-9]+\" found")}, {1, 78}));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(23).substr(0, 22), "1 of 32          1    ");
  EXPECT_EQ(Attrs(t, 2), "ttttttaaaaatttttmmmmtttttttttt");
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Shift+F3"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"id=[0-9]+\" found")}, {1, 78}));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Attrs(t, 2), "ttttttmmmmmtttttaaaatttttttttt");
  // A refused expression: RE2's own words, and nothing lit any more.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(Search(t, "id=(7"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Invalid regular expression, missing ): id=(7")}, {1, 78}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Attrs(t, 2), std::string(30, 't'));
  // Up at the prompt brings back the texts searched, the newest first.
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForScreenContains("search>"));
  ASSERT_TRUE(t.Keys({"Up", "Up"}));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(12, {"\u2502\u2193Case-insensitive regex search> id=[0-9]+"}, {1, 50}));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"id=[0-9]+\" found")}, {1, 78}));
  // Back to literal text: the R letter goes, and [ is a plain character again.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Alt+R"));
  ASSERT_TRUE(Search(t, "[0-9]"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"[0-9]\" NOT found")}, {1, 78}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForRows(
      0, {"Goto sPec Quit \\ /                                                Opts:BcTwhrUe"},
      {0, 79}));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace

namespace {
// A search through a quarter of a terabyte (sparse, after a page of lines) runs far longer than
// half a second: Esc stops it, says so, and leaves the page where the search began. A key typed
// during the search waits its turn and acts on that page afterwards.
TEST(E2eFileSearchKeys, EscStopsALongSearch) {
  std::string head;
  std::vector<std::string> page;
  for (int i = 1; i <= 30; ++i) {
    const std::string line = "line " + std::to_string(100 + i).substr(1);
    head += line + "\n";
    if (i <= 22) page.push_back(line);
  }
  TempDir dir({{"big.log", head}});
  ASSERT_EQ(truncate(dir.Path("big.log").c_str(), off_t(256) << 30), 0);
  Terminal t;
  ASSERT_TRUE(Open(t, dir.Path("big.log")));
  const std::vector<std::string> first(page.begin(), page.begin() + 21);
  ASSERT_TRUE(t.RowsAre(2, first, {0, 79}));
  ASSERT_TRUE(Search(t, "absent"));
  ASSERT_TRUE(t.WaitForScreenContains("Searching for \"ABSENT\", please wait..."));
  t.WriteRaw(t.KeyBytes("Esc"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Search stopped")}, {1, 78}));
  ASSERT_TRUE(t.WaitIdle());
  // The page around the message box (rows 11 to 13).
  EXPECT_TRUE(t.RowsAre(2, std::vector<std::string>(first.begin(), first.begin() + 9), {0, 79}));
  EXPECT_TRUE(t.RowsAre(14, std::vector<std::string>(first.begin() + 12, first.end()), {0, 79}));
  ASSERT_TRUE(t.Key("Esc"));  // the message goes; the page is the one the search began on
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(2, first, {0, 79}));
  // Again, with Down typed before Esc: Esc is taken out of turn, Down acts after the stop.
  ASSERT_TRUE(t.Key("F3"));
  ASSERT_TRUE(t.WaitForScreenContains("Searching for \"ABSENT\", please wait..."));
  t.WriteRaw(t.KeyBytes("Down"));
  t.WriteRaw(t.KeyBytes("Esc"));
  ASSERT_TRUE(t.WaitForRows(2, std::vector<std::string>(page.begin() + 1, page.end()), {0, 79}));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace
