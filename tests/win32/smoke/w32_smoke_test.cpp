// vantrex.exe under Wine in a pseudo-terminal: Wine's console draws the program's own screen
// buffer through the terminal, and turns the terminal's key sequences into console input records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {
// The first start of Wine in a fresh prefix sets the prefix up: slow.
constexpr e2e::Millis kStartTimeout{90000};

e2e::StartOptions WineOptions(std::vector<std::string> args, const std::string& cwd) {
  e2e::StartOptions options;
  options.args = {VANTREX_EXE};
  for (std::string& a : args) options.args.push_back(a);
  options.env = {"TERM=xterm", "WINEDEBUG=-all"};
  options.cwd = cwd;
  // A Wine thread waits for the wine server by reading its reply pipe.
  options.idleSyscalls = {0, 7, 202, 271};
  return options;
}

TEST(W32Smoke, DirectoryFileSearchAndExit) {
  e2e::TempDir dir({{"NOTES.TXT", "first line\r\nsecond line\r\nthe needle is here\r\nlast\r\n"},
                    {"SUB/", ""}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye", kStartTimeout));
  EXPECT_TRUE(t.WaitForText(0, "Arc aTtr Copy Del Edit eXec mKdir Move sPec Ren Sort tOuch"));
  // Directories first, then files; the drives after them.
  ASSERT_TRUE(t.WaitForText(4, "NOTES.TXT"));
  EXPECT_NE(t.Row(2).find(".."), std::string::npos) << t.Dump();
  EXPECT_NE(t.Row(3).find("<dir>   SUB"), std::string::npos) << t.Dump();
  EXPECT_NE(t.Row(4).find("51   NOTES.TXT"), std::string::npos) << t.Dump();
  EXPECT_NE(t.Text().find("<drv>"), std::string::npos) << t.Dump();
  EXPECT_NE(t.Row(23).find("Page: 1 of 1"), std::string::npos) << t.Dump();

  ASSERT_TRUE(t.Keys({"Down", "Down"}));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye"));
  ASSERT_TRUE(t.WaitForText(23, "1 of 4"));  // the line count, made in the background
  EXPECT_TRUE(t.WaitForScreenContains("the needle is here"));

  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForScreenContains("Case-insensitive search>"));
  ASSERT_TRUE(t.Type("needle"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Text \"NEEDLE\" found"));
  EXPECT_EQ(t.Row(23).substr(0, 2), "3 ") << t.Dump();  // the page starts at the found line

  ASSERT_TRUE(t.Key("Esc"));  // the held message goes first
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  ASSERT_TRUE(t.Key("F10"));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);
}

TEST(W32Smoke, BadOptionPrintsTheMessageAndEndsWithOne) {
  e2e::TempDir dir;
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/Q"}, dir.path)));
  e2e::ExitStatus status = t.WaitExit(kStartTimeout);
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 1);
  EXPECT_NE(t.Text().find("Invalid option 'Q' in command line input"), std::string::npos)
      << t.Dump();
}
}  // namespace
