// Starting programs: every argument arrives as given, nothing runs through a shell.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fs_fixture.h"
#include "layer/device.h"
#include "layer/system.h"
#include "layer/text.h"

namespace {
// Starts real child programs in the fixture's directory and checks which arguments reach them,
// what comes back and which processes remain. Small shell scripts play the programs; the recorder
// writes its arguments to the file named by VTX_OUT, where Recorded reads them back. The fixture
// puts counting hooks into consoleDevice, so a test can tell whether the console was handed over
// and taken back. A lister is polled until PollLister stops giving 1, or is ended early through
// StopLister or EndChildren.
int suspends = 0, resumes = 0;
void Suspend() {
  ++suspends;
}
void Resume() {
  ++resumes;
}

// Records its arguments, each ending in a zero byte, into $VTX_OUT.
const char kRecorder[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done > \"$VTX_OUT\"\n";

// Only a zero byte completes an argument, so empty arguments are kept and an unfinished last one
// is dropped. A missing file gives the single entry "<missing>", which differs from the empty list
// of a program run without arguments.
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
    // The unsigned difference stays right when the clock wraps: from 4294967290 to 4 it gives 10.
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
    // The global now points into this fixture object, so TearDown has to put the saved device back
    // before the object goes away.
    consoleDevice = &device;
    suspends = resumes = 0;
    out = dir + "/out.bin";
    // Children inherit the environment, so the scripts learn the output path without an extra
    // argument that would show up in the recording.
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
    // The uneven blanks are deliberate: the options must arrive as exactly two arguments, with no
    // empty ones between or around them.
    record.options = " -a  -b ";
    record.fileArg = fileArg;
    record.arguments = "tail1 tail2";
    // With 1 the start belongs to a session that WaitSessionEnd waits for; the asynchronous test
    // sets it to 0.
    record.related = 1;
    return record;
  }
};
}  // namespace

TEST_F(SysProcess, EntryNamesReachTheProgramAsOneArgument) {
  // Each pair is the entry name and the argument expected for it. The newline case splits its
  // literal because the hex escape would otherwise take in the 0A as well. A leading dash gets
  // "./" in front so that the program cannot read the name as an option.
  const std::pair<const char*, const char*> cases[] = {
      {"a.zip; touch pwned1", "a.zip; touch pwned1"},
      {"$(touch pwned2)", "$(touch pwned2)"},
      {"`touch pwned3`", "`touch pwned3`"},
      {"a&b|c 'q' \"d\"", "a&b|c 'q' \"d\""},
      {"line\x7F"
       "0Atouch pwned4",
       "line\ntouch pwned4"},  // the listed form of a newline
      {"%PATH%.zip", "%PATH%.zip"},
      {"-rf", "./-rf"},
  };
  std::string program = dir + "/rec.sh";
  for (auto& c : cases) {
    // With the old recording gone, a program that never ran shows as "<missing>" and cannot pass
    // on the previous case's result.
    unlink(out.c_str());
    StartRecord record = Record(program.c_str(), c.first);
    ASSERT_EQ(DosStartSession(&record), 0) << c.first;
    EXPECT_EQ(WaitSessionEnd(), 0);
    EXPECT_EQ(Recorded(out), (std::vector<std::string>{"-a", "-b", c.second, "tail1", "tail2"}));
  }
  // Had a shell interpreted one of the names, its touch command would have left one of these files
  // in the current directory.
  for (const char* trap : {"pwned1", "pwned2", "pwned3", "pwned4"}) EXPECT_FALSE(Exists(trap));
  // Seven cases, each handing the console over once and taking it back once.
  EXPECT_EQ(suspends, 7);
  EXPECT_EQ(resumes, 7);
}

TEST_F(SysProcess, EntryProgramRunsFromHereNeverFromPath) {
  WriteFile("ls", kRecorder);
  ASSERT_EQ(chmod("ls", 0755), 0);
  StartRecord record = Record("ls", nullptr);
  // This makes the local recorder run instead of the system's ls. If the one on PATH ran, no
  // recording would appear. The null file argument leaves no gap, so four arguments arrive.
  record.programIsEntry = 1;
  ASSERT_EQ(DosStartSession(&record), 0);
  WaitSessionEnd();
  EXPECT_EQ(Recorded(out), (std::vector<std::string>{"-a", "-b", "tail1", "tail2"}));
}

TEST_F(SysProcess, StartFailuresAreReportedAndTheConsoleComesBack) {
  StartRecord record = Record("vtx-no-such-program-here", "x");
  // A program that is not found gives 2; one that exists but may not be executed gives 5 below.
  EXPECT_EQ(DosStartSession(&record), 2);
  WriteFile("plain.sh", kRecorder);  // no execute permission
  record = Record("plain.sh", "x");
  record.programIsEntry = 1;
  EXPECT_EQ(DosStartSession(&record), 5);
  EXPECT_EQ(WaitSessionEnd(), 0);  // nothing to wait for
  // The counts are compared with each other and not with a number: a failed start may or may not
  // suspend the console, but every suspend needs its resume.
  EXPECT_EQ(suspends, resumes);
  record.related = 0;
  EXPECT_EQ(DosStartSession(&record), 5);
}

TEST_F(SysProcess, AsynchronousStartDoesNotWait) {
  StartRecord record = Record((dir + "/rec.sh").c_str(), "-f");
  std::string program = dir + "/rec.sh";
  // This string lives until the end of the test, unlike the temporary that was passed to Record.
  record.program = program.c_str();
  record.related = 0;
  ASSERT_EQ(DosStartSession(&record), 0);
  EXPECT_EQ(suspends, 0);
  // The shell creates the file before the script writes to it, so its existence is not enough; the
  // loop below goes on until all five arguments are complete or five seconds have passed.
  ASSERT_TRUE(WaitForFile(out));
  uint32_t start = MillisecondClock();
  while (Recorded(out).size() < 5 && MillisecondClock() - start < 5000) WaitMs(1);
  EXPECT_EQ(Recorded(out), (std::vector<std::string>{"-a", "-b", "./-f", "tail1", "tail2"}));
}

TEST_F(SysProcess, ExecPgmAndCommandLine) {
  std::string args = dir + "/rec.sh";
  // The block is the program name, a zero, the command tail and another zero; c_str adds one more
  // zero at the end.
  args.push_back(0);
  args += "one  two";
  args.push_back(0);
  ASSERT_EQ(DosExecPgm(args.c_str(), 0, "title"), 0);
  // The recording is read without a separate wait, so DosExecPgm has to return only after the
  // program has ended.
  EXPECT_EQ(Recorded(out), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(suspends, 1);
  EXPECT_EQ(resumes, 1);
  // Zeros added as characters become part of the string; inside a literal, the conversion to
  // std::string would stop at the first one.
  std::string missing = std::string("vtx-no-such-program") + '\0' + '\0';
  EXPECT_EQ(DosExecPgm(missing.c_str(), 0, "title"), 2);

  unsetenv("COMSPEC");
  EXPECT_EQ(RunCommandLine("exit 7"), 7);
  setenv("COMSPEC", "/nonexistent/interpreter", 1);
  // An interpreter that cannot be started gives -1, while otherwise the command's own exit status
  // comes back, as with 7 above.
  EXPECT_EQ(RunCommandLine("exit 0"), -1);
  unsetenv("COMSPEC");
  EXPECT_EQ(suspends, resumes);
}

// Starts a lister and waits for it: its exit status, or the start's failure.
int RunLister(const std::string& program, const char* options, const char* name, char* listPath,
              bool* created, int* fileCode = nullptr) {
  int ignored = 0;
  // The size is fixed at 256, so callers must pass an array that large even for a short name:
  // StartLister may write a longer, numbered name into it.
  int status = StartLister(program.c_str(), options, name, listPath, 256, created,
                           fileCode ? fileCode : &ignored);
  // After a failed start there is no lister to poll.
  if (status != 0) return status;
  while (PollLister(&status) == 1) WaitMs(1);
  return status;
}

bool Gone(pid_t pid) {
  // Dead, or a zombie waiting for whoever adopted it.
  std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself contain some, so the last one is
  // searched for. In "812 (sh) Z 1" it is at 7, and the state letter follows at 9.
  size_t close = stat.rfind(')');
  return stat == "<missing>" || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

bool GoneSoon(pid_t pid) {
  uint32_t start = MillisecondClock();
  while (!Gone(pid)) {
    if (MillisecondClock() - start > 5000) return false;
    WaitMs(5);
  }
  return true;
}

TEST_F(SysProcess, ListerWritesAPrivateFileUnderAFreeName) {
  WriteFile("lister.sh",
            "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\necho err >&2\nexit 3\n");
  ASSERT_EQ(chmod("lister.sh", 0755), 0);
  WriteFile("victim", "precious");
  ASSERT_EQ(symlink("victim", "list.lst"), 0);
  // The wanted name and its first numbered form are now both taken, so the list must go to
  // list-2.lst. Writing through the link would have destroyed victim.
  WriteFile("list-1.lst", "the user's own");
  const std::string lister = dir + "/lister.sh";
  char listPath[256] = "list.lst";
  bool created = false;
  EXPECT_EQ(RunLister(lister, "-t  -v", "-a.zip; touch pwned", listPath, &created), 3);
  EXPECT_TRUE(created);
  EXPECT_STREQ(listPath, "list-2.lst");
  EXPECT_EQ(ReadWhole("victim"), "precious");
  EXPECT_EQ(ReadWhole("list-1.lst"), "the user's own");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report on victim.
  ASSERT_EQ(lstat("list.lst", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "a link at the name is left alone";
  ASSERT_EQ(lstat("list-2.lst", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Error output lands in the same list as normal output. The options are split at blanks, while
  // the name stays one argument and gets "./" before its dash.
  EXPECT_EQ(ReadWhole("list-2.lst"), "[-t]\n[-v]\n[./-a.zip; touch pwned]\nerr\n");
  EXPECT_FALSE(Exists("pwned"));

  // No list file can be made: nothing runs, and the reason is the file's.
  WriteFile("plain", "");
  // A directory that does not exist gives 3, a path that leads through a plain file gives 267.
  const struct {
    const char* listPath;
    int code;
  } unmade[] = {{"C:\\nowhere-dir\\x.lst", 3}, {"plain/x.lst", 267}};
  for (const auto& c : unmade) {
    char fresh[256];
    strcpy(fresh, c.listPath);
    int fileCode = 0;
    // kNoListFile separates a list file failure from a program failure, with the reason in
    // fileCode. The flag created is still true from the run above, so finding it false shows that
    // a failed start resets it.
    EXPECT_EQ(RunLister(lister, "", "b.zip", fresh, &created, &fileCode), kNoListFile);
    EXPECT_EQ(fileCode, c.code) << c.listPath;
    EXPECT_FALSE(created) << "no list file could be made";
  }
  char missing[256] = "other.lst";
  EXPECT_EQ(RunLister("vtx-no-such-lister", "", "b.zip", missing, &created), 2);
  // The list file is made before the program is tried, so it exists even though nothing ran, and
  // removing it is up to the caller.
  EXPECT_TRUE(created);
  WriteFile("unrunnable.sh", "#!/bin/sh\n");  // no execute permission, which root needs too
  char refused[256] = "refused.lst";
  EXPECT_EQ(RunLister(dir + "/unrunnable.sh", "", "b.zip", refused, &created), 5);
  // None of the lister starts, failed ones included, may touch the console.
  EXPECT_EQ(suspends, 0);
}

TEST(ListNames, NumberGoesBeforeTheExtensionOfTheLastComponent) {
  const struct {
    const char* path;
    const char* numbered;
  } cases[] = {
      {"C:\\TMP\\DATA.LST", "C:\\TMP\\DATA-3.LST"},
      {"C:\\a.b\\README", "C:\\a.b\\README-3"},  // a dot of a directory is no extension
      {"/x.y/arc.tar.LST", "/x.y/arc.tar-3.LST"},
      {"C:.LST", "C:-3.LST"},
  };
  for (const auto& c : cases) {
    char out[64];
    ASSERT_TRUE(NumberedName(c.path, 3, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.numbered);
  }
  // "DATA-3.LST" needs ten characters and a zero, which eight bytes cannot hold.
  char small[8];
  EXPECT_FALSE(NumberedName("DATA.LST", 3, small, sizeof small)) << "never cut to another name";
}

TEST_F(SysProcess, StoppingAListerEndsItsWholeGroup) {
  // The lister starts a helper of its own and both write for ever; SIGTERM is ignored.
  WriteFile("endless.sh",
            "#!/bin/sh\ntrap '' TERM\n"
            "(trap '' TERM; while :; do echo helper; sleep 0.01; done) &\n"
            "echo $! > \"$VTX_OUT.helper\"\necho $$ > \"$VTX_OUT.lister\"\n"
            "while :; do echo lister; sleep 0.01; done\n");
  ASSERT_EQ(chmod("endless.sh", 0755), 0);
  for (bool atExit : {false, true}) {
    SCOPED_TRACE(atExit ? "the way out" : "stopped");
    // Files left from the first round would satisfy WaitForFile at once and hand over the process
    // ids of dead processes.
    unlink((out + ".helper").c_str());
    unlink((out + ".lister").c_str());
    char listPath[256] = "endless.lst";
    bool created = false;
    int fileCode = 0;
    ASSERT_EQ(
        StartLister((dir + "/endless.sh").c_str(), "", "a.zip", listPath, 256, &created, &fileCode),
        0);
    ASSERT_TRUE(WaitForFile(out + ".helper"));
    ASSERT_TRUE(WaitForFile(out + ".lister"));
    // The id files exist slightly before their contents do, and stoi throws on an empty text, so
    // the scripts get a moment to write.
    WaitMs(50);
    const pid_t lister = std::stoi(ReadWhole(out + ".lister"));
    const pid_t helper = std::stoi(ReadWhole(out + ".helper"));
    int status = 0;
    EXPECT_EQ(PollLister(&status), 1);
    if (atExit) {
      // EndChildren ends the processes but does not collect the lister's status, so the poll loop
      // still has to do that.
      EndChildren();
      EXPECT_FALSE(Exists(listPath)) << "the way out removes the list file";
      EXPECT_TRUE(GoneSoon(lister));
      while (PollLister(&status) == 1) WaitMs(1);  // this test's own process reaps it
    } else {
      EXPECT_EQ(StopLister(), 0);
      // StopLister returns only once the lister is gone, so this check needs no waiting. The
      // helper is not this process's own child and gets time below.
      EXPECT_TRUE(Gone(lister));
      EXPECT_EQ(PollLister(&status), 0);
      EXPECT_TRUE(Exists(listPath)) << "the caller deletes it";
      // Otherwise the name would be taken in the next round and the list would go to a numbered
      // one.
      unlink(listPath);
    }
    EXPECT_TRUE(GoneSoon(helper));
  }
}

// A process that leaves the lister's session and its parent (setsid, a fork whose parent ends)
// is ended with the lister: once the lister ends, is stopped, or the program goes.
TEST_F(SysProcess, ListersEscapedProcessesEndWithIt) {
  WriteFile("escaping.sh",
            "#!/bin/sh\n"
            "setsid -f sh -c 'trap \"\" TERM; echo $$ > \"$VTX_OUT.escaped\";"
            " while :; do sleep 0.01; done'\n"
            "echo listed\n"
            "if [ \"$1\" = -forever ]; then trap '' TERM; while :; do sleep 0.01; done; fi\n");
  ASSERT_EQ(chmod("escaping.sh", 0755), 0);
  for (const char* how : {"ends on its own", "stopped", "the way out"}) {
    SCOPED_TRACE(how);
    const std::string way = how;
    unlink((out + ".escaped").c_str());
    char listPath[256] = "escaping.lst";
    bool created = false;
    int fileCode = 0;
    // Without the option the script ends by itself after its one line; with it, the lister ignores
    // SIGTERM and loops until it is ended from outside.
    const char* options = way == "ends on its own" ? "" : "-forever";
    ASSERT_EQ(StartLister((dir + "/escaping.sh").c_str(), options, "a.zip", listPath, 256, &created,
                          &fileCode),
              0);
    ASSERT_TRUE(WaitForFile(out + ".escaped"));
    WaitMs(20);
    const pid_t escaped = std::stoi(ReadWhole(out + ".escaped"));
    // The escaped process must be seen alive first, or the final check would also pass for one
    // that had never run.
    ASSERT_FALSE(Gone(escaped));
    int status = 0;
    if (way == "ends on its own") {
      while (PollLister(&status) == 1) WaitMs(1);
      EXPECT_EQ(status, 0);
    } else if (way == "stopped") {
      EXPECT_EQ(StopLister(), 0);
    } else {
      EndChildren();
      while (PollLister(&status) == 1) WaitMs(1);
    }
    EXPECT_TRUE(GoneSoon(escaped));
    // After EndChildren the file may already be gone; the failing unlink is simply ignored.
    unlink(listPath);
  }
}
