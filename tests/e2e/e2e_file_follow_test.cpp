// Follow mode seen from the terminal: lines appended in steps appear with the count and size,
// a key ends it, a truncated and a renamed log are followed on, and an unchanged file costs no
// processor time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

void Append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// The status row as the File Screen writes it: position, column, name, and the follow mark.
std::string StatusRow(const std::string& position, const std::string& path, bool follows) {
  const std::string& shown = path;
  std::string row = position;
  row.resize(17, ' ');
  row += "1";
  row.resize(22, ' ');
  row += "File: " + shown;
  if (follows) {
    row.resize(69, ' ');
    row += " Following";
  }
  return row;
}

// The page rows as lines from..to, then blank rows down to row 22.
std::vector<std::string> PageOf(int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i <= to; ++i) rows.push_back("line " + std::to_string(i));
  rows.resize(21, "");
  return rows;
}

std::string FileSize(const Terminal& t) {
  std::string row = t.Row(24);
  size_t at = row.find("  file ");
  if (at == std::string::npos) return "";
  row = row.substr(at + 7);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

bool Open(Terminal& t, const std::string& path) {
  StartOptions o;
  o.args = {"-P0", path};
  return t.Start(o) && t.WaitForText(1, "F1=Help") && t.WaitIdle();
}

TEST(E2eFileFollow, AppendedLinesAppearAndAKeyEndsIt) {
  TempDir dir({{"f.log", Lines(1, 5)}});
  const std::string path = dir.Path("f.log");
  Terminal t;
  ASSERT_TRUE(Open(t, path));
  ASSERT_TRUE(t.WaitForText(23, "1 of 5"));
  ASSERT_TRUE(t.Type("f"));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 5", path, true)}));
  std::string bytes = Lines(1, 5);
  // Three steps: within the page, past it, and a line without its end yet.
  struct {
    std::string more;
    int top, last;
    const char* status;
  } steps[] = {{Lines(6, 9), 1, 9, "1 of 9"},
               {Lines(10, 35), 15, 35, "15 of 35"},
               {"line 36", 16, 36, "16 of 35"}};
  for (auto& s : steps) {
    Append(path, s.more);
    bytes += s.more;
    std::vector<std::string> page = PageOf(s.top, s.last);
    ASSERT_TRUE(t.WaitForRows(2, page, {0, 79}, e2e::Millis(2000))) << s.status;
    ASSERT_TRUE(t.WaitForRows(23, {StatusRow(s.status, path, true)}));
    EXPECT_EQ(FileSize(t), std::to_string(bytes.size()));
    EXPECT_EQ(t.CellAt(22, 79).Utf8(), "\u2593");  // the thumb at the very end
  }
  // Down ends following and then acts; F starts it again, and Esc only ends it.
  ASSERT_TRUE(t.Key("Up"));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("15 of 35", path, false)}));
  ASSERT_TRUE(t.Type("f"));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("16 of 35", path, true)}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("16 of 35", path, false)}));
  EXPECT_TRUE(t.RowsAre(
      0, {"Goto sPec Quit \\ /                                                Opts:BcTwhrUe"},
      {0, 79}));
  Append(path, "\nline 37\n");  // no longer followed: the view keeps its size
  std::this_thread::sleep_for(e2e::Millis(400));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(2, PageOf(16, 36), {0, 79}));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eFileFollow, TruncatedAndRenamedLogsAreFollowedOn) {
  TempDir dir({{"r.log", Lines(1, 8)}});
  const std::string path = dir.Path("r.log");
  Terminal t;
  ASSERT_TRUE(Open(t, path));
  ASSERT_TRUE(t.Type("f"));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 8", path, true)}));
  // Truncated: followed from its new end, with a message.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "line 100\n";
  ASSERT_TRUE(t.WaitForRows(2, {"line 100", ""}, {0, 79}));
  const std::string message = "File truncated, following it from its new end";
  ASSERT_TRUE(t.WaitForRows(
      12, {"\u2502" + std::string(15, ' ') + message + std::string(16, ' ') + "\u2502"}, {1, 78}));
  Append(path, "line 101\n");
  ASSERT_TRUE(t.WaitForRows(2, {"line 100", "line 101", ""}, {0, 79}));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 2", path, true)}));
  // Renamed away and created anew: the new file under the name is shown and followed.
  ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
  Append(path + ".1", "line 102\n");
  std::ofstream(path, std::ios::binary) << "fresh 1\n";
  ASSERT_TRUE(t.WaitForRows(2, {"fresh 1", ""}, {0, 79}));
  Append(path, "fresh 2\n");
  ASSERT_TRUE(t.WaitForRows(2, {"fresh 1", "fresh 2", ""}, {0, 79}));
  ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 2", path, true)}));
  EXPECT_EQ(FileSize(t), "16");
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// Each way a log is rotated puts another file under the name: the page, the count and the size
// on the status rows are the new file's at once, before it grows.
TEST(E2eFileFollow, RotatedLogShowsTheNewFilesSize) {
  struct Case {
    const char* how;
    void (*rotate)(const std::string& path, const std::string& spare);
  } cases[] = {
      {"renamed away, created anew",
       [](const std::string& path, const std::string&) {
         std::rename(path.c_str(), (path + ".1").c_str());
         std::ofstream(path, std::ios::binary) << "fresh 1\nfresh 2\nfresh 3\n";
       }},
      {"deleted, created anew",
       [](const std::string& path, const std::string&) {
         unlink(path.c_str());
         std::ofstream(path, std::ios::binary) << "fresh 1\nfresh 2\nfresh 3\n";
       }},
      {"another file renamed over it",
       [](const std::string& path, const std::string& spare) {
         std::rename(spare.c_str(), path.c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TempDir dir({{"r.log", Lines(1, 40)}, {"spare", "fresh 1\nfresh 2\nfresh 3\n"}});
    const std::string path = dir.Path("r.log");
    Terminal t;
    ASSERT_TRUE(Open(t, path));
    ASSERT_TRUE(t.Type("f"));
    ASSERT_TRUE(t.WaitForRows(23, {StatusRow("20 of 40", path, true)}));
    ASSERT_EQ(FileSize(t), std::to_string(Lines(1, 40).size()));
    c.rotate(path, dir.Path("spare"));
    ASSERT_TRUE(t.WaitForRows(2, {"fresh 1", "fresh 2", "fresh 3", ""}, {0, 79}));
    ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 3", path, true)}));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_EQ(FileSize(t), "24");
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
  }
}

// utime + stime of the whole process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST(E2eFileFollow, AnUnchangedFileCostsNoProcessorTime) {
  TempDir dir({{"idle.log", Lines(1, 3)}});
  Terminal t;
  ASSERT_TRUE(Open(t, dir.Path("idle.log")));
  ASSERT_TRUE(t.Type("f"));
  ASSERT_TRUE(t.WaitForText(23, "Following"));
  ASSERT_TRUE(t.WaitIdle());
  const long before = CpuTicks(t.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long used = CpuTicks(t.Pid()) - before;
  EXPECT_LE(used, 2) << "clock ticks of " << sysconf(_SC_CLK_TCK) << " a second";
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace
