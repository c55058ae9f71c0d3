// Touch and attributes through the keys, on real temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <ctime>
#include <string>

#include "e2e_ops_common.h"

using ops_e2e::Session;

namespace {
// Checks the touch and attribute keys against the file system: the modification time, the write
// permission bits and the user.DOSATTRIB extended attribute. The touch tests first set a known old
// time, so that both a change and its absence can be seen. The attribute tests answer with
// letters, upper case for on and lower case for off. Batch tests mark entries first and, after a
// refused answer, check that the marks are still there for another try. MTime gives -1 when stat
// fails, which no expected time equals.
time_t MTime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// struct tm counts years from 1900 and months from 0, so March 1997 becomes 97 and 2. timegm reads
// the fields as UTC whatever the local zone is, so the expected times match only when the program
// works in UTC as well.
time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

void SetMTime(const std::string& path, time_t when) {
  // UTIME_OMIT leaves the access time alone; only the second element, the modification time, is
  // set, with no fraction of a second.
  struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(E2eOpsTouch, AnswersOfEveryLength) {
  e2e::TempDir d({{"sub/", ""}, {"f.txt", "f"}});
  const std::string f = d.Path("f.txt");
  const time_t start = Utc(1997, 3, 12, 10, 20, 30);
  Session s;
  ASSERT_TRUE(s.Open(d.path, "f.txt", {}, {}));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("o", "Current entry cannot be touched"));
  ASSERT_TRUE(s.Select(0));
  ASSERT_TRUE(s.Ask("o", "Current entry cannot be touched"));

  // The answer is read in pairs of digits, and the fields not typed keep the file's old values:
  // "9806" turns 1997-03-12 10:20:30 into 1998-06-12 10:20:30. Only the full ten digits set the
  // seconds to 0. "98" means 1998 and "24" means 2024. An odd number of digits or month 13 is
  // refused.
  struct Case {
    const char* typed;
    time_t expected;  // -1: refused, the time stays
    const char* message;
  } cases[] = {
      {"98", Utc(1998, 3, 12, 10, 20, 30), "Touch successful"},
      {"9806", Utc(1998, 6, 12, 10, 20, 30), "Touch successful"},
      {"981231", Utc(1998, 12, 31, 10, 20, 30), "Touch successful"},
      {"98123123", Utc(1998, 12, 31, 23, 20, 30), "Touch successful"},
      {"9812312359", Utc(1998, 12, 31, 23, 59, 0), "Touch successful"},
      {"24", Utc(2024, 3, 12, 10, 20, 30), "Touch successful"},
      {"981", -1, "Invalid date/time info entered"},
      {"9", -1, "Invalid date/time info entered"},
      {"9813", -1, "Invalid date/time info entered"},
  };
  for (const Case& c : cases) {
    // Set back for every case, as a short answer keeps parts of the old time and would otherwise
    // depend on the case before.
    SetMTime(f, start);
    ASSERT_TRUE(s.Select(2));
    ASSERT_TRUE(s.Ask("o", "Touch f.txt to (yymmddhhmm), Enter for current >"));
    ASSERT_TRUE(s.Answer(c.typed, c.message)) << c.typed;
    EXPECT_EQ(MTime(f), c.expected == -1 ? start : c.expected) << c.typed;
  }
  // Enter alone: now, seconds 0.
  SetMTime(f, start);
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("o", "Touch f.txt to (yymmddhhmm), Enter for current >"));
  // The clock is read on both sides of the answer, so the time the program took must lie between
  // the two.
  const time_t before = time(nullptr);
  ASSERT_TRUE(s.Answer("", "Touch successful"));
  const time_t after = time(nullptr);
  EXPECT_EQ(MTime(f) % 60, 0);
  // The program drops the seconds, so the lower bound is rounded down to the minute as well: 125
  // becomes 120.
  EXPECT_GE(MTime(f), before - before % 60);
  EXPECT_LE(MTime(f), after);
  // Esc leaves it alone.
  SetMTime(f, start);
  ASSERT_TRUE(s.Ask("o", "Touch f.txt to (yymmddhhmm), Enter for current >"));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(MTime(f), start);
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsTouch, BatchSharesOneTimeAndStopsOnAnInvalidAnswer) {
  e2e::TempDir d({{"sub/", ""}, {"a.txt", "a"}, {"b.txt", "b"}});
  const time_t start = Utc(1997, 3, 12, 10, 20, 30);
  for (const char* n : {"a.txt", "b.txt"}) SetMTime(d.Path(n), start);
  Session s;
  ASSERT_TRUE(s.Open(d.path, "a.txt"));
  // Entries: .. sub a.txt b.txt; mark all three.
  ASSERT_TRUE(s.Select(1));
  // Space marks and steps down, so three of them from entry 1 take sub, a.txt and b.txt.
  ASSERT_TRUE(s.t.Keys({"Space", "Space", "Space"}));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.Marks() == 3; }, "three marks"));
  ASSERT_TRUE(s.Ask("o", "Touch 3 entries to (yymmddhhmm), Enter for current  >"));
  ASSERT_TRUE(s.Answer("981", "Invalid date/time info entered"));
  ASSERT_TRUE(s.t.WaitIdle());
  // The refused answer ends the batch with the marks intact, so the next question again speaks of
  // 3 entries.
  EXPECT_EQ(s.Marks(), 3);
  EXPECT_EQ(MTime(d.Path("a.txt")), start);

  // The directory is refused and counts as failed; the files get the same time.
  ASSERT_TRUE(s.Ask("o", "Touch 3 entries to (yymmddhhmm), Enter for current  >"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForScreenContains("Current entry cannot be touched"));
  ASSERT_TRUE(s.t.WaitForScreenContains("Touch of at least one entry failed"));
  // A changed time shows that the refused directory did not keep the files from being touched.
  EXPECT_NE(MTime(d.Path("a.txt")), start);
  EXPECT_EQ(MTime(d.Path("a.txt")), MTime(d.Path("b.txt")));
  EXPECT_EQ(MTime(d.Path("a.txt")) % 60, 0);
  EXPECT_TRUE(s.Quit());
}

// getxattr returns a length and adds no terminator, so the string is built from n. A missing
// attribute, an error or a value longer than 31 bytes all give an empty string.
std::string DosAttrib(const std::string& path) {
  char value[32] = "";
  ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  return n > 0 ? std::string(value, size_t(n)) : "";
}

// Looks at the mode bits and not at access(), which would let root write anyway. One write bit of
// owner, group or others is enough, so a false result for an existing file means all three are
// cleared.
bool Writable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0;
}

TEST(E2eOpsAttributes, LettersInBothCasesRefusalsAndDirectories) {
  e2e::TempDir d({{"sub/", ""}, {"f.txt", "f"}});
  const std::string f = d.Path("f.txt");
  Session s;
  ASSERT_TRUE(s.Open(d.path, "f.txt"));
  ASSERT_TRUE(s.Select(0));
  ASSERT_TRUE(s.Ask("t", "Current entry's attributes cannot be changed"));

  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("t", "Change f.txt attributes (Arch Hid Sys Read lowcase=off,upcase=on)>"));
  ASSERT_TRUE(s.Answer("R", "Attribute change successful"));
  EXPECT_FALSE(Writable(f));
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("t", "Change f.txt attributes"));
  // One answer can carry several changes: r gives the write permission back and H sets hidden.
  ASSERT_TRUE(s.Answer("rH", "Attribute change successful"));
  EXPECT_TRUE(Writable(f));
  const std::string hidden = DosAttrib(f);
  // std::stoul throws on an empty string, so a missing attribute is reported as a failure first.
  if (hidden.empty()) {
    ADD_FAILURE() << "no user.DOSATTRIB after H";
  } else {
    // The value is hexadecimal text and 0x02 is the hidden bit; 0x22, for example, would pass.
    EXPECT_NE(std::stoul(hidden, nullptr, 16) & 0x02, 0u) << hidden;
  }
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("t", "Change f.txt attributes"));
  // For the same letter, off wins over on even when the capital comes last.
  ASSERT_TRUE(s.Answer("aA", "Attribute change successful"));
  EXPECT_EQ(std::stoul(DosAttrib(f), nullptr, 16) & 0x20, 0u) << "aA ends cleared";

  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("t", "Change f.txt attributes"));
  ASSERT_TRUE(s.Answer("X", "Invalid attribute entered"));
  // A directory takes only hidden; ARS still reports success and changes nothing.
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("t", "Change sub attributes"));
  ASSERT_TRUE(s.Answer("ARS", "Attribute change successful"));
  EXPECT_TRUE(Writable(d.Path("sub")));
  EXPECT_TRUE(s.Quit());
}

}  // namespace

namespace {
TEST(E2eOpsAttributes, BatchInvalidLetterFailsEveryEntry) {
  e2e::TempDir d({{"a.txt", "a"}, {"b.txt", "b"}});
  Session s;
  ASSERT_TRUE(s.Open(d.path, "a.txt"));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.t.Keys({"Space", "Space"}));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.Marks() == 2; }, "two marks"));
  const char* question = "Change attributes of 2 entries to (Arch Hid Sys Read up=on,low=off)>";
  ASSERT_TRUE(s.Ask("t", question));
  // The valid R stands before the invalid x. That a.txt stays writable shows the whole answer is
  // checked before any of it is applied.
  ASSERT_TRUE(s.Answer("Rx", "Invalid attribute entered"));
  ASSERT_TRUE(s.t.WaitForScreenContains("Change attributes of at least one entry failed"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(s.Marks(), 2) << "nothing was done, nothing unmarked";
  EXPECT_TRUE(Writable(d.Path("a.txt")));
  // The marks survived the failure, so the batch is asked for again without marking.
  ASSERT_TRUE(s.Ask("t", question));
  ASSERT_TRUE(s.Answer("R", "Change attributes successful"));
  EXPECT_FALSE(Writable(d.Path("a.txt")));
  EXPECT_FALSE(Writable(d.Path("b.txt")));
  EXPECT_TRUE(s.Quit());
}
}  // namespace

namespace {
TEST(E2eOpsAttributes, BatchReachesEntriesOffTheScreen) {
  // Far more entries than one page holds: the last ones are never on the screen.
  e2e::TempDir d;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    // The number is padded to three digits so that order by name is order by number, which puts
    // f299.txt last. Eight characters and the terminator fit in the 16 bytes.
    snprintf(name, sizeof name, "f%03d.txt", i);
    d.Add(name, "x");
  }
  Session s;
  ASSERT_TRUE(s.Open(d.path, "f000.txt"));
  ASSERT_TRUE(s.t.WaitIdle());
  // Guards the premise: if the last file were on the screen, the test would say nothing about
  // entries outside the page.
  ASSERT_EQ(s.t.Text().find("f299.txt"), std::string::npos);
  // Marks all the files at once; the question then counts 300, so ".." is not among them.
  ASSERT_TRUE(s.t.Key("Alt+Ins"));
  ASSERT_TRUE(s.Ask("t", "Change attributes of 300 entries to"));
  ASSERT_TRUE(s.Answer("R", "Change attributes successful"));
  // The first, a middle and the last file stand for the whole range.
  for (const char* n : {"f000.txt", "f150.txt", "f299.txt"}) EXPECT_FALSE(Writable(d.Path(n))) << n;
  EXPECT_TRUE(s.Quit());
}
}  // namespace
