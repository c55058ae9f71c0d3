// The question before a copy replaces a file of the same name (-R): its rows, and what each
// answer does on disk, for a single file, a tree and a batch; a move never replaces, so it never
// asks; without the option nothing is asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "e2e_ops_common.h"

using ops_e2e::ReadAll;
using ops_e2e::Session;

namespace {

// Last-write times in UTC (the sessions run with TZ=UTC).
void SetTime(const std::string& path, int year, int month, int day, int hour, int minute) {
  struct tm when {};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  const struct timespec times[2] = {{timegm(&when), 0}, {timegm(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A row of the message box, cols wide: its text left-aligned (a question) or centred.
std::string BoxRow(const std::string& text, int cols = 80, bool centred = false) {
  const size_t width = size_t(cols - 4);
  const size_t left = centred ? (width - text.size()) / 2 : 0;
  return " \u2502" + std::string(left, ' ') + text + std::string(width - left - text.size(), ' ') +
         "\u2502";
}

std::string Border(bool top, int cols = 80) {
  std::string line = top ? " \u250c" : " \u2514";
  for (int i = 0; i < cols - 4; ++i) line += "\u2500";
  return line + (top ? "\u2510" : "\u2518");
}

struct QuestionCase {
  int cols;
  std::vector<std::string> rows;  // from the box's top border on
  int firstRow;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
  *os << c.cols << " columns";
}

class E2eOpsReplaceQuestion : public testing::TestWithParam<QuestionCase> {};

// One row where the screen has room for the whole question, else the existing file's facts in a
// row above it. n keeps the file, y replaces it.
TEST_P(E2eOpsReplaceQuestion, ShowsBothFilesAndKeepsOrReplaces) {
  const QuestionCase& c = GetParam();
  e2e::TempDir d({{"dest/", ""}, {"dest/a.txt", std::string(12345, 'o')}, {"a.txt", "fresh\n"}});
  SetTime(d.Path("dest/a.txt"), 2027, 1, 4, 1, 28);
  SetTime(d.Path("a.txt"), 2026, 12, 31, 13, 5);
  Session s;
  e2e::StartOptions o;
  o.cols = c.cols;
  o.args = {"-P0", "-R", d.path};
  o.env = {"TZ=UTC"};
  o.cwd = d.path;
  ASSERT_TRUE(s.t.Start(o) && s.t.WaitForScreenContains("a.txt"));
  // The option's letter follows the others while it is on.
  EXPECT_TRUE(s.t.RowsAre(
      0, {"Arc aTtr Copy Del Edit eXec mKdir Move sPec Ren Sort tOuch        Opts:B2fIlDcsR"}));

  // Entries: .. dest a.txt
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.Answer("dest", "Replace a.txt"));
  EXPECT_TRUE(s.t.WaitForRows(c.firstRow, c.rows)) << s.t.Dump();
  ASSERT_TRUE(s.t.Type("n"));
  EXPECT_TRUE(
      s.t.WaitForRows(12, {BoxRow("Copy: 0 files copied, 1 skipped, 0 failed", c.cols, true)}));
  EXPECT_EQ(ReadAll(d.Path("dest/a.txt")), std::string(12345, 'o'));

  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.Answer("dest", "Replace a.txt"));
  ASSERT_TRUE(s.t.Type("y"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(ReadAll(d.Path("dest/a.txt")), "fresh\n");
  EXPECT_TRUE(s.Quit());
}

INSTANTIATE_TEST_SUITE_P(
    Widths, E2eOpsReplaceQuestion,
    testing::Values(
        QuestionCase{80,
                     {Border(true), BoxRow("Replace a.txt (12,345 bytes, 1-04-27 1:28a)"),
                      BoxRow("with the copy (6 bytes, 12-31-26 1:05p)? ([y]/[n]/[a]ll/[N]one)"),
                      Border(false)},
                     10},
        QuestionCase{132,
                     {Border(true, 132),
                      BoxRow("Replace a.txt (12,345 bytes, 1-04-27 1:28a) with the copy (6 bytes, "
                             "12-31-26 1:05p)? ([y]/[n]/[a]ll/[N]one)",
                             132),
                      Border(false, 132)},
                     11}),
    [](const testing::TestParamInfo<QuestionCase>& info) {
      return std::to_string(info.param.cols);
    });

// A tree of three files over a copy of it: the answers typed at the questions in turn, and which
// files each leaves replaced. y and n answer for one file; a replaces it and all later ones, N,
// Enter and Esc keep them all, with no more questions.
TEST(E2eOpsReplace, EachAnswerInATree) {
  struct Case {
    std::vector<std::string> keys;  // at each question in turn
  };
  const Case cases[] = {{{"y", "n", "y"}}, {{"a"}},     {{"n", "a"}},
                        {{"N"}},           {{"Enter"}}, {{"y", "Esc"}}};
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& k : c.keys) trace += k + " ";
    SCOPED_TRACE(trace);
    e2e::TempDir d({{"dest/", ""}, {"dest/tree/", ""}, {"tree/", ""}});
    const std::vector<std::string> names = {"f1", "f2", "f3"};
    for (const std::string& n : names) {
      d.Add("tree/" + n, "new " + n);
      d.Add("dest/tree/" + n, "old " + n);
    }
    Session s;
    ASSERT_TRUE(s.Open(d.path, "tree", {"-P0", "-R"}));
    // Entries: .. dest tree
    ASSERT_TRUE(s.Select(2));
    ASSERT_TRUE(s.Ask("c", "Copy tree to >"));
    ASSERT_TRUE(s.t.Type("dest") && s.t.Key("Enter"));
    std::set<std::string> replaced, asked;
    bool all = false;
    for (const std::string& key : c.keys) {
      // The file the question names: the walk takes them in the directory's own order.
      std::string name;
      ASSERT_TRUE(s.t.WaitFor(
          [&] {
            for (const std::string& n : names)
              if (!asked.count(n) && s.t.Row(11).rfind(" \u2502Replace " + n + " (", 0) == 0)
                name = n;
            return !name.empty();
          },
          "the question for the next file"))
          << s.t.Dump();
      asked.insert(name);
      if (key == "y" || key == "a") replaced.insert(name);
      all = key == "a";
      ASSERT_TRUE(key.size() == 1 ? s.t.Type(key) : s.t.Key(key));
    }
    if (all)
      for (const std::string& n : names)
        if (!asked.count(n)) replaced.insert(n);
    const size_t skipped = names.size() - replaced.size();
    if (skipped > 0) {
      EXPECT_TRUE(s.t.WaitForRows(
          12, {BoxRow("Copy: " + std::to_string(replaced.size()) + " files copied, " +
                          std::to_string(skipped) + " skipped, 0 failed",
                      80, true)}))
          << s.t.Dump();
    }
    ASSERT_TRUE(s.t.WaitIdle());
    EXPECT_EQ(s.t.Text().find("Replace "), std::string::npos) << "no question after the last";
    for (const std::string& n : names)
      EXPECT_EQ(ReadAll(d.Path("dest/tree/" + n)), (replaced.count(n) ? "new " : "old ") + n) << n;
    EXPECT_TRUE(s.Quit());
  }
}

// A batch asks for each marked file, and its report counts what was kept; a move of a file onto
// a name in the target fails as it always did, without a question; without -R a copy replaces
// without asking.
TEST(E2eOpsReplace, BatchMoveAndTheDefault) {
  e2e::TempDir d({{"dest/", ""},
                  {"dest/a.txt", "old a"},
                  {"dest/b.txt", "old b"},
                  {"a.txt", "new a"},
                  {"b.txt", "new b"}});
  {
    Session s;
    ASSERT_TRUE(s.Open(d.path, "a.txt", {"-P0", "-R"}));
    // Entries: .. dest a.txt b.txt
    ASSERT_TRUE(s.Select(2));
    ASSERT_TRUE(s.t.Keys({"Space", "Space"}));
    ASSERT_TRUE(s.Ask("c", "Copy 2 entries to >"));
    ASSERT_TRUE(s.Answer("dest", "Replace a.txt (5 bytes,"));
    ASSERT_TRUE(s.t.Type("y"));
    ASSERT_TRUE(s.t.WaitForScreenContains("Replace b.txt (5 bytes,"));
    ASSERT_TRUE(s.t.Type("n"));
    EXPECT_TRUE(
        s.t.WaitForRows(12, {BoxRow("Copy: 1 files copied, 1 skipped, 0 failed", 80, true)}))
        << s.t.Dump();
    ASSERT_TRUE(s.t.WaitIdle());
    EXPECT_EQ(ReadAll(d.Path("dest/a.txt")), "new a");
    EXPECT_EQ(ReadAll(d.Path("dest/b.txt")), "old b");

    ASSERT_TRUE(s.Select(3));
    ASSERT_TRUE(s.Ask("m", "Move b.txt to target dir >"));
    ASSERT_TRUE(s.Answer("dest", "Unable move b.txt to "));
    ASSERT_TRUE(s.t.WaitIdle());
    EXPECT_EQ(s.t.Text().find("Replace "), std::string::npos);
    EXPECT_EQ(ReadAll(d.Path("b.txt")), "new b");
    EXPECT_EQ(ReadAll(d.Path("dest/b.txt")), "old b");
    EXPECT_TRUE(s.Quit());
  }
  Session s;
  ASSERT_TRUE(s.Open(d.path, "b.txt", {"-P0"}));
  EXPECT_TRUE(s.t.RowsAre(
      0, {"Arc aTtr Copy Del Edit eXec mKdir Move sPec Ren Sort tOuch        Opts:B2fIlDcs"}));
  ASSERT_TRUE(s.Select(3));
  ASSERT_TRUE(s.Ask("c", "Copy b.txt to >"));
  ASSERT_TRUE(s.t.Type("dest") && s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(s.t.Text().find("Replace "), std::string::npos);
  EXPECT_EQ(ReadAll(d.Path("dest/b.txt")), "new b");
  EXPECT_TRUE(s.Quit());
}

}  // namespace
