// The progress line of a long copy through the terminal, with the program the tests build with
// their seams: every copy slowed as a slow disk would (VANTREX_SLOW_COPY). The copy's own text
// first, then the bar; Esc stops it with its summary and leaves nothing of the file, and a key
// typed meanwhile waits its turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "e2e_ops_common.h"

namespace fs = std::filesystem;

namespace {

// The middle row of the message box (row 12 of 25) with text centred in its 76 columns.
std::string BoxRow(const std::string& text) {
  const size_t left = (76 - text.size()) / 2;
  return " \u2502" + std::string(left, ' ') + text + std::string(76 - left - text.size(), ' ') +
         "\u2502";
}

// The box's text without the blanks that centre it.
std::string BoxText(const std::string& row) {
  const std::string bar = "\u2502";
  const size_t from = row.find(bar), to = row.rfind(bar);
  if (from == std::string::npos || to <= from) return "";
  std::string text = row.substr(from + bar.size(), to - from - bar.size());
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The whole row of the progress line: the varying fields (how far, the rate, the time left) by
// their form, the rest as it must read, centred in the box. Each block of the bar is one cell.
bool IsProgressRow(const std::string& row) {
  static const std::regex form(
      "(?:\u2588|\u2591){10} +[0-9]+%  [0-9.]+ (?:B|KB|MB) of 2\\.0 MB  0 of 1 files"
      "(?:  [0-9.]+ (?:B|KB|MB)/s  [0-9]+:[0-9]{2} left)?");
  const std::string text = BoxText(row);
  if (!std::regex_match(text, form)) return false;
  // Ten blocks of three bytes each take ten cells: the centring counts cells.
  const size_t cells = text.size() - 20;
  const size_t left = (76 - cells) / 2;
  return row == " \u2502" + std::string(left, ' ') + text + std::string(76 - left - cells, ' ') +
                    "\u2502 ";
}

struct SlowSession {
  ops_e2e::Session s;
  bool Open(const e2e::TempDir& d) {
    e2e::StartOptions o;
    o.binary = VANTREX_SEAMS_BINARY;
    o.args = {"-P0", d.path};
    o.env = {"TZ=UTC", "VANTREX_SLOW_COPY=32768,40"};  // 64 steps of 40 ms: 2.6 s in all
    o.cwd = d.path;
    return s.t.Start(o) && s.t.WaitForScreenContains("big");
  }
  // Entries: .. dest big. Copies big into dest and waits for the progress line.
  bool StartCopy() {
    return s.Select(2) && s.Ask("c", "Copy big to >") && s.t.Type("dest") && s.t.Key("Enter") &&
           s.t.WaitFor([&] { return IsProgressRow(s.t.Row(12)); }, "the progress line",
                       e2e::Millis(5000));
  }
};

}  // namespace

TEST(E2eOpsProgress, ASlowCopyShowsItsLineAndStopsAtEscWithKeysKept) {
  e2e::TempDir d({{"dest/", ""}, {"big", std::string(2 << 20, 'b')}});
  SlowSession slow;
  ops_e2e::Session& s = slow.s;
  ASSERT_TRUE(slow.Open(d));

  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy big to >"));
  ASSERT_TRUE(s.t.Type("dest") && s.t.Key("Enter"));
  // The copy's own text for the first half second, then the bar.
  EXPECT_TRUE(s.t.WaitForRows(12, {BoxRow("Copying file big to dest, please wait ...")}))
      << s.t.Dump();
  EXPECT_TRUE(s.t.WaitFor([&] { return IsProgressRow(s.t.Row(12)); }, "the progress line",
                          e2e::Millis(5000)))
      << s.t.Dump();
  // The main thread is busy copying: the key goes in without waiting for it to be idle.
  s.t.WriteRaw("\x1b");
  EXPECT_TRUE(s.t.WaitForRows(12, {BoxRow("Copy stopped: 0 of 1 files (0 B of 2.0 MB) copied")}))
      << s.t.Dump();
  EXPECT_TRUE(fs::is_empty(d.Path("dest"))) << "the file in flight leaves nothing";

  // A key typed while the copy runs is acted on once it has stopped: F1 before the Esc shows
  // the help page after it.
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  ASSERT_TRUE(slow.StartCopy()) << s.t.Dump();
  s.t.WriteRaw(s.t.KeyBytes("F1"));
  s.t.WriteRaw("\x1b");
  EXPECT_TRUE(s.t.WaitForRows(
      0, {"  \u221E VANTREX v1.00 - A Full-Screen Directory/File Viewer for Terminals \u221E"}))
      << s.t.Dump();
  EXPECT_TRUE(fs::is_empty(d.Path("dest")));
  ASSERT_TRUE(s.t.Keys({"Space", "Space"}));
  ASSERT_TRUE(s.t.WaitForScreenContains("F10=Bye"));
  EXPECT_TRUE(s.Quit());
}
