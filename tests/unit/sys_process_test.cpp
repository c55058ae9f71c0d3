// Starting programs: every argument arrives as given, nothing runs through a shell.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fs_fixture.h"
#include "layer/device.h"
#include "layer/system.h"

namespace {
int suspends = 0, resumes = 0;
void Suspend() { ++suspends; }
void Resume() { ++resumes; }

// Records its arguments, each ending in a zero byte, into $VTX_OUT.
const char kRecorder[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done > \"$VTX_OUT\"\n";

std::vector<std::string> Recorded(const std::string& path) {
  std::vector<std::string> args;
  std::string text = ReadWhole(path), current;
  if (text == "<missing>") return {"<missing>"};
  for (char c : text) {
    if (c == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return args;
}

bool WaitForFile(const std::string& path) {
  uint32_t start = MillisecondClock();
  while (!Exists(path)) {
    if (MillisecondClock() - start > 5000) return false;
    WaitMs(1);
  }
  return true;
}

struct SysProcess : FsFixture {
  ConsoleDevice device{};
  const ConsoleDevice* saved = nullptr;
  std::string out;

  void SetUp() override {
    FsFixture::SetUp();
    device.suspend = Suspend;
    device.resume = Resume;
    saved = consoleDevice;
    consoleDevice = &device;
    suspends = resumes = 0;
    out = dir + "/out.bin";
    setenv("VTX_OUT", out.c_str(), 1);
    WriteFile("rec.sh", kRecorder);
    ASSERT_EQ(chmod("rec.sh", 0755), 0);
  }
  void TearDown() override {
    consoleDevice = saved;
    unsetenv("VTX_OUT");
    FsFixture::TearDown();
  }

  StartRecord Record(const char* program, const char* fileArg) {
    StartRecord record{};
    record.program = program;
    record.options = " -a  -b ";
    record.fileArg = fileArg;
    record.arguments = "tail1 tail2";
    record.related = 1;
    return record;
  }
};
}  // namespace

TEST_F(SysProcess, EntryNamesReachTheProgramAsOneArgument) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.zip; touch pwned1", "a.zip; touch pwned1"},
      {"$(touch pwned2)", "$(touch pwned2)"},
      {"`touch pwned3`", "`touch pwned3`"},
      {"a&b|c 'q' \"d\"", "a&b|c 'q' \"d\""},
      {"line\x7F" "0Atouch pwned4", "line\ntouch pwned4"},  // the listed form of a newline
      {"%PATH%.zip", "%PATH%.zip"},
      {"-rf", "./-rf"},
  };
  std::string program = dir + "/rec.sh";
  for (auto& c : cases) {
    unlink(out.c_str());
    StartRecord record = Record(program.c_str(), c.first);
    ASSERT_EQ(DosStartSession(&record), 0) << c.first;
    EXPECT_EQ(WaitSessionEnd(), 0);
    EXPECT_EQ(Recorded(out), (std::vector<std::string>{"-a", "-b", c.second, "tail1", "tail2"}));
  }
  for (const char* trap : {"pwned1", "pwned2", "pwned3", "pwned4"}) EXPECT_FALSE(Exists(trap));
  EXPECT_EQ(suspends, 7);
  EXPECT_EQ(resumes, 7);
}

TEST_F(SysProcess, EntryProgramRunsFromHereNeverFromPath) {
  WriteFile("ls", kRecorder);
  ASSERT_EQ(chmod("ls", 0755), 0);
  StartRecord record = Record("ls", nullptr);
  record.programIsEntry = 1;
  ASSERT_EQ(DosStartSession(&record), 0);
  WaitSessionEnd();
  EXPECT_EQ(Recorded(out), (std::vector<std::string>{"-a", "-b", "tail1", "tail2"}));
}

TEST_F(SysProcess, StartFailuresAreReportedAndTheConsoleComesBack) {
  StartRecord record = Record("vtx-no-such-program-here", "x");
  EXPECT_EQ(DosStartSession(&record), 2);
  WriteFile("plain.sh", kRecorder);  // no execute permission
  record = Record("plain.sh", "x");
  record.programIsEntry = 1;
  EXPECT_EQ(DosStartSession(&record), 5);
  EXPECT_EQ(WaitSessionEnd(), 0);  // nothing to wait for
  EXPECT_EQ(suspends, resumes);
  record.related = 0;
  EXPECT_EQ(DosStartSession(&record), 5);
}

TEST_F(SysProcess, AsynchronousStartDoesNotWait) {
  StartRecord record = Record((dir + "/rec.sh").c_str(), "-f");
  std::string program = dir + "/rec.sh";
  record.program = program.c_str();
  record.related = 0;
  ASSERT_EQ(DosStartSession(&record), 0);
  EXPECT_EQ(suspends, 0);
  ASSERT_TRUE(WaitForFile(out));
  uint32_t start = MillisecondClock();
  while (Recorded(out).size() < 5 && MillisecondClock() - start < 5000) WaitMs(1);
  EXPECT_EQ(Recorded(out), (std::vector<std::string>{"-a", "-b", "./-f", "tail1", "tail2"}));
}

TEST_F(SysProcess, ExecPgmAndCommandLine) {
  std::string args = dir + "/rec.sh";
  args.push_back(0);
  args += "one  two";
  args.push_back(0);
  ASSERT_EQ(DosExecPgm(args.c_str(), 0, "title"), 0);
  EXPECT_EQ(Recorded(out), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(suspends, 1);
  EXPECT_EQ(resumes, 1);
  std::string missing = std::string("vtx-no-such-program") + '\0' + '\0';
  EXPECT_EQ(DosExecPgm(missing.c_str(), 0, "title"), 2);

  unsetenv("COMSPEC");
  EXPECT_EQ(RunCommandLine("exit 7"), 7);
  setenv("COMSPEC", "/nonexistent/interpreter", 1);
  EXPECT_EQ(RunCommandLine("exit 0"), -1);
  unsetenv("COMSPEC");
  EXPECT_EQ(suspends, resumes);
}

TEST_F(SysProcess, ListerWritesAPrivateFileNeverThroughALink) {
  WriteFile("lister.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\necho err >&2\nexit 3\n");
  ASSERT_EQ(chmod("lister.sh", 0755), 0);
  WriteFile("victim", "precious");
  ASSERT_EQ(symlink("victim", "list.lst"), 0);
  std::string lister = dir + "/lister.sh";
  EXPECT_EQ(RunListerToFile(lister.c_str(), "-t  -v", "-a.zip; touch pwned", "list.lst"), 3);
  EXPECT_EQ(ReadWhole("victim"), "precious");
  struct stat st;
  ASSERT_EQ(lstat("list.lst", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadWhole("list.lst"), "[-t]\n[-v]\n[./-a.zip; touch pwned]\nerr\n");
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_EQ(RunListerToFile(lister.c_str(), "", "b.zip", "list.lst"), 3);  // an old file replaced
  EXPECT_EQ(ReadWhole("list.lst"), "[b.zip]\nerr\n");
  EXPECT_EQ(RunListerToFile("vtx-no-such-lister", "", "b.zip", "list2.lst"), 2);
  EXPECT_EQ(suspends, 0);
}
