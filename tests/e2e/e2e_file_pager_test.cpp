// The File Screen as a pager: standard input a pipe that the test writes to, the terminal the
// controlling one. Rows, count and size while lines arrive, End, the go-to and a search on what
// has arrived, following the pipe, and the status once the writer has ended.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// The page rows as lines from..to, then blank rows down to row 22.
std::vector<std::string> PageOf(int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i <= to; ++i) rows.push_back("line " + std::to_string(i));
  rows.resize(21, "");
  return rows;
}

// The status row: position, column, the name, and the mark of input still coming or followed.
std::string StatusRow(const std::string& position, const char* mark = nullptr) {
  std::string row = position;
  row.resize(17, ' ');
  row += "1";
  row.resize(22, ' ');
  row += "File: standard input";
  if (mark) {
    row.resize(80 - strlen(mark), ' ');
    row += mark;
  }
  return row;
}
constexpr const char* kReading = " Reading input ";
constexpr const char* kFollowing = " Following ";

std::string FileSize(const Terminal& t) {
  std::string row = t.Row(24);
  size_t at = row.find("  file ");
  if (at == std::string::npos) return "";
  row = row.substr(at + 7);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

bool SizeShown(Terminal& t, const std::string& size) {
  return t.WaitFor([&] { return FileSize(t) == size; }, "the file size " + size);
}

// The message box's middle row, the text centred in its 76 cells; the page's first cell and
// the scroll bar's are left out of the comparison.
std::string BoxText(const std::string& text) {
  std::string row = "\u2502";
  const size_t pad = (76 - text.size()) / 2;
  row += std::string(pad, ' ') + text + std::string(76 - pad - text.size(), ' ');
  return row + "\u2502";
}

// The program with a pipe as standard input; the test writes to writeEnd and closes it. What
// arrives is kept in the temporary directory, here one of the test's own.
struct Piped {
  e2e::TempDir tmp;
  Terminal t;
  int writeEnd = -1;
  bool Start(std::vector<std::string> args = {"-P0"}) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    StartOptions o;
    o.args = std::move(args);
    o.env = {e2e::RootOnlyMounts(), "TMP=" + tmp.path};
    o.stdinFd = fds[0];
    const bool started = t.Start(o);
    close(fds[0]);
    writeEnd = fds[1];
    return started;
  }
  bool Write(const std::string& text) {
    return write(writeEnd, text.data(), text.size()) == ssize_t(text.size());
  }
  void EndWriter() {
    if (writeEnd >= 0) close(writeEnd);
    writeEnd = -1;
  }
  ~Piped() { EndWriter(); }
};

TEST(E2eFilePager, RowsCountAndSizeGrowAsLinesArriveAndEndSaysWhatHasArrived) {
  Piped p;
  Terminal& t = p.t;
  ASSERT_TRUE(p.Start());
  ASSERT_TRUE(p.Write(Lines(1, 5)));
  ASSERT_TRUE(t.WaitForRows(2, PageOf(1, 5), {0, 79}));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 5", kReading)}));
  EXPECT_TRUE(SizeShown(t, "35"));

  // More than a page: the view stays at the top while the count and size grow.
  ASSERT_TRUE(p.Write(Lines(6, 100)));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 100", kReading)}));
  ASSERT_TRUE(t.WaitForRows(2, PageOf(1, 21), {0, 79}));
  EXPECT_TRUE(SizeShown(t, "792"));

  // End and the go-to beyond the last line reach what has arrived, and say so.
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.Key("End"));
  ASSERT_TRUE(t.WaitForRows(12, {BoxText("End of what has arrived; more is coming")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(2, {"line 80", "line 81"}, {0, 79}));
  EXPECT_TRUE(t.RowsAre(23, {StatusRow("80 of 100", kReading)}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Home"));
  ASSERT_TRUE(t.Type("g"));
  ASSERT_TRUE(t.Type("150"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForRows(12, {BoxText("End of what has arrived; more is coming")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(23, {StatusRow("100 of 100", kReading)}));
  ASSERT_TRUE(t.Key("Esc"));

  // A search for a text not yet there.
  ASSERT_TRUE(t.Key("Home"));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.Type("line 150"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(
      t.WaitForRows(12, {BoxText("Text \"LINE 150\" NOT found in what has arrived")}, {1, 78}));
  ASSERT_TRUE(t.Key("Esc"));

  // The writer ends: the mark goes, and End, the go-to and the search act on the whole text.
  ASSERT_TRUE(p.Write(Lines(101, 200)));
  p.EndWriter();
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 200")}));
  EXPECT_TRUE(SizeShown(t, "1,692"));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.Key("End"));
  ASSERT_TRUE(t.WaitForRows(2, PageOf(180, 200), {0, 79}));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("180 of 200")}));
  ASSERT_TRUE(t.Type("g"));
  ASSERT_TRUE(t.Type("150"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForRows(2, PageOf(150, 170), {0, 79}));
  ASSERT_TRUE(t.Key("Home"));
  ASSERT_TRUE(t.Key("F3"));
  ASSERT_TRUE(t.WaitForRows(12, {BoxText("Text \"LINE 150\" found")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(23, {StatusRow("150 of 200")}));

  // Leaving the File Screen ends the program, with the status of a normal end.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Esc"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eFilePager, FollowsAPipeThatKeepsWritingAndItsEnd) {
  Piped p;
  Terminal& t = p.t;
  ASSERT_TRUE(p.Start({"-P0", "-"}));  // "-" names standard input
  ASSERT_TRUE(p.Write(Lines(1, 3)));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 3", kReading)}));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.Type("f"));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 3", kFollowing)}));
  // Each step shows the last page with what came.
  ASSERT_TRUE(p.Write(Lines(4, 30)));
  ASSERT_TRUE(t.WaitForRows(2, PageOf(10, 30), {0, 79}));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("10 of 30", kFollowing)}));
  ASSERT_TRUE(p.Write(Lines(31, 40)));
  ASSERT_TRUE(t.WaitForRows(2, PageOf(20, 40), {0, 79}));
  p.EndWriter();
  ASSERT_TRUE(t.WaitIdle());
  // Following ends with F; the input has ended meanwhile, so the row has no mark left.
  ASSERT_TRUE(t.Type("f"));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("20 of 40")}));
  ASSERT_TRUE(t.WaitForRows(2, PageOf(20, 40), {0, 79}));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// A file named on the command line is viewed as before, whatever standard input is; and the
// input's first bytes arriving late still choose the page.
TEST(E2eFilePager, ANamedFileIsViewedWithAPipeAsStandardInput) {
  TempDir dir({{"a.txt", "alpha\nbeta\n"}});
  Piped p;
  Terminal& t = p.t;
  ASSERT_TRUE(p.Start({"-P0", dir.Path("a.txt")}));
  ASSERT_TRUE(t.WaitForRows(2, {"alpha", "beta", ""}, {0, 79}));
  ASSERT_TRUE(t.WaitForText(23, "File: "));
  EXPECT_EQ(t.Row(23).find("standard input"), std::string::npos);
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eFilePager, InputThatComesLateFillsTheEmptyPage) {
  Piped p;
  Terminal& t = p.t;
  ASSERT_TRUE(p.Start());
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 0", kReading)}));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(p.Write("h\xC3\xA9llo\nw\xC3\xB6rld\n"));
  ASSERT_TRUE(t.WaitForRows(2, {"h\u00E9llo", "w\u00F6rld", ""}, {0, 79}));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 2", kReading)}));
  p.EndWriter();
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 2")}));
  ASSERT_TRUE(t.Key("Esc"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

}  // namespace
