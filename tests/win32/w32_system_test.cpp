// The command lines handed to other programs and the processes started with them (the events
// and mutexes keep the contract of the unit tests' sys_sync_contract_test.cpp, built in here too).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "layer/system.h"
#include "layer/win32/quoting.h"
#include "w32_fixture.h"

namespace {
// What CommandLineToArgvW gives back for the line.
std::string ArgvOf(const std::string& line, int index) {
  // Widens byte by byte with no decoding, which is enough for the ASCII lines tested here.
  std::wstring wide(line.begin(), line.end());
  int count = 0;
  // The first word of a command line is parsed by the rules for a program name, where a backslash
  // does not escape a quote. The dummy "prog " takes that place, so index 0 is the first real
  // argument.
  LPWSTR* argv = CommandLineToArgvW((L"prog " + wide).c_str(), &count);
  std::string out = "<none>";
  if (argv && index + 1 < count) {
    std::wstring arg = argv[index + 1];
    out.assign(arg.begin(), arg.end());
  }
  // The array and its strings are one block; the argument wanted has been copied out by now.
  LocalFree(argv);
  return out;
}

TEST(W32Quoting, ArgumentsComeBackWhole) {
  const char* names[] = {"plain.txt",
                         "two words.txt",
                         "a&b.zip",
                         "x|y<z>w^v.zip",
                         "%PATH%.zip",
                         "say \"hi\".txt",
                         "dir\\",
                         "end with space\\ \\",
                         "\\\\server\\share\\a b\\",
                         ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    char line[512] = "";
    ASSERT_TRUE(AppendArgument(line, sizeof line, name));
    EXPECT_EQ(ArgvOf(line, 0), name);
    // Appends to the same line on purpose. If the final backslash of "dir\" escaped a closing
    // quote, "next" would be swallowed into the first argument.
    ASSERT_TRUE(AppendArgument(line, sizeof line, "next"));
    EXPECT_EQ(ArgvOf(line, 1), "next");  // nothing of the name ran into the next argument
  }
  // Eight bytes cannot hold the 13 characters and their terminator, so the append has to report
  // failure.
  char tiny[8] = "";
  EXPECT_FALSE(AppendArgument(tiny, sizeof tiny, "much too long"));
}

struct CmdCase {
  const char* name;
  const char* quoted;
};

TEST(W32Quoting, CmdMetacharactersStayQuoted) {
  // For cmd.exe a percent sign becomes "%%cd:~,%": the first % stays, and "%cd:~,%" expands to an
  // empty substring. "%PATH%" therefore arrives as those six characters and not as the variable's
  // value. A quote inside the name is doubled, which keeps the & after it within quotes.
  const CmdCase cases[] = {
      {"a&b.bat", "\"a&b.bat\""},
      {"x|y<z>w^v.cmd", "\"x|y<z>w^v.cmd\""},
      {"%PATH%.bat", "\"%%cd:~,%PATH%%cd:~,%.bat\""},
      {"q\"&calc.bat", "\"q\"\"&calc.bat\""},
      {"two words.bat", "\"two words.bat\""},
  };
  for (const CmdCase& c : cases) {
    char line[256] = "";
    ASSERT_TRUE(AppendCmdArgument(line, sizeof line, c.name));
    EXPECT_STREQ(line, c.quoted);
  }
}

struct SessionCase {
  const char* program;
  const char* options;
  const char* fileArg;
  const char* arguments;
  // When 1, the expected program gets ".\" in front: PROG.EXE becomes .\PROG.EXE.
  uint16_t programIsEntry;
  const char* line;
};

TEST(W32Quoting, SessionCommandLines) {
  // A file argument that starts with a dash gets ".\" so that it cannot pass for an option, and
  // null and empty parts add nothing. For COMMAND.COM and cmd.exe, /S goes first and a second pair
  // of quotes encloses the whole command: /S strips just that outer pair, leaving "BUILD.BAT" ALL
  // with the name still quoted.
  const SessionCase cases[] = {
      {"EDIT.COM", "", "NOTES.TXT", "", 0, "EDIT.COM NOTES.TXT"},
      {"NOTEPAD", "-A -B ", "a&b c.txt", "", 0, "NOTEPAD -A -B \"a&b c.txt\""},
      {"EDIT.COM", "", "-x.txt", nullptr, 0, "EDIT.COM .\\-x.txt"},
      {"PROG.EXE", nullptr, nullptr, "A B", 1, ".\\PROG.EXE A B"},
      {"my prog.exe", nullptr, nullptr, "", 1, "\".\\my prog.exe\""},
      {"COMMAND.COM", "/K", "BUILD.BAT", "ALL", 0, "COMMAND.COM /S /K \"\"BUILD.BAT\" ALL\""},
      {"cmd.exe", "/K", "a&b %X%.bat", "", 0, "cmd.exe /S /K \"\"a&b %%cd:~,%X%%cd:~,%.bat\"\""},
  };
  for (const SessionCase& c : cases) {
    StartRecord record{};
    record.program = c.program;
    record.options = c.options;
    record.fileArg = c.fileArg;
    record.arguments = c.arguments;
    record.programIsEntry = c.programIsEntry;
    char line[512];
    ASSERT_EQ(BuildSessionLine(&record, line, sizeof line), 0);
    EXPECT_STREQ(line, c.line);
  }
}

TEST(W32Process, StartAndListerErrors) {
  W32TempDir dir;
  // The program name and its arguments are two strings in one buffer, each ended by a NUL; the
  // arguments are empty here.
  char args[] = "NO_SUCH_PROGRAM_W32.EXE\0\0";
  EXPECT_EQ(DosExecPgm(args, 0, "t"), 2);  // not found: at once, no buffer switch
  StartRecord record{};
  record.program = "NO_SUCH_PROGRAM_W32.EXE";
  record.related = 1;
  EXPECT_EQ(DosStartSession(&record), 2);
  // The failed start leaves no session to wait for, so this returns 0 at once.
  EXPECT_EQ(WaitSessionEnd(), 0);
  char listPath[256] = "A.LST";
  bool created = false;
  int fileCode = 0;
  EXPECT_EQ(StartLister("NO_SUCH_LISTER.EXE", "-v", "a&b.zip", listPath, sizeof listPath, &created,
                        &fileCode),
            2);
  // The list file is reported as created even though the start failed with 2, so a caller still
  // has to deal with it.
  EXPECT_TRUE(created);
  // A list file in a directory that is not there: nothing starts, and the code says why.
  char nowhere[256] = "NO_SUCH_DIR\\A.LST";
  EXPECT_EQ(StartLister("NO_SUCH_LISTER.EXE", "-v", "a.zip", nowhere, sizeof nowhere, &created,
                        &fileCode),
            kNoListFile);
  // The Win32 code for a path not found. The flag checked next was true after the call before, so
  // this call must have reset it.
  EXPECT_EQ(fileCode, 3);
  EXPECT_FALSE(created);
  // "exit" is a command of the shell and not a program, so the line has to go through the command
  // interpreter, whose exit status comes back.
  EXPECT_EQ(RunCommandLine("exit 3"), 3);
}

std::string WithoutCr(std::string text) {
  for (size_t p; (p = text.find('\r')) != std::string::npos;) text.erase(p, 1);
  return text;
}

// The stand-in lister sits next to the test program.
std::string EchoArgs() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n);
  // Keeps the directory with its last backslash and puts the lister's file name after it.
  return path.substr(0, path.find_last_of('\\') + 1) + ECHO_ARGS_NAME;
}

// Wine shows an owner-only file as read-only.
void Remove(const char* name) {
  // DeleteFileA refuses a read-only file, so the attribute is cleared first.
  SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(name);
}

// Starts a lister and waits for it: its exit status, or the start's failure.
int RunLister(const std::string& lister, const char* options, const char* name, char* listPath) {
  bool created = false;
  int fileCode = 0;
  // The buffer behind listPath must hold 256 bytes; the call may replace the name in it with the
  // one really used.
  int status = StartLister(lister.c_str(), options, name, listPath, 256, &created, &fileCode);
  if (status != 0) return status;
  while (PollLister(&status) == 1) Sleep(1);
  return status;
}

TEST(W32Process, ListerGetsTheNameAsOneArgumentInTheListFile) {
  W32TempDir dir;
  const std::string lister = EchoArgs();
  const char* names[] = {"a&b.zip", "x|y^z %PATH%.zip", "-v.zip", "two words.zip",
                         "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.zip"};
  const char* expected[] = {"[-l]\n[a&b.zip]\n", "[-l]\n[x|y^z %PATH%.zip]\n",
                            "[-l]\n[.\\-v.zip]\n", "[-l]\n[two words.zip]\n",
                            "[-l]\n[\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.zip]\n"};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    dir.Add("OLD.LST", "planted");  // someone else's: left alone, the list takes a free name
    // Set afresh on every pass, because the call overwrites it with "OLD-1.LST".
    char listPath[256] = "OLD.LST";
    EXPECT_EQ(RunLister(lister, "-l", names[i], listPath), 0);
    EXPECT_STREQ(listPath, "OLD-1.LST");
    EXPECT_EQ(dir.Read("OLD.LST"), "planted");
    // Arguments are listed one to a line in brackets, so a name split in two would show as an
    // extra line.
    EXPECT_EQ(WithoutCr(dir.Read("OLD-1.LST")), expected[i]);
    // Frees the name again; otherwise the next pass could not get "OLD-1.LST".
    Remove("OLD-1.LST");
  }
  char listPath[256] = "NONE.LST";
  EXPECT_EQ(RunLister(lister, "-fail", "x.zip", listPath), 4);  // the exit status
}

TEST(W32Process, AListerThatNeverEndsIsStopped) {
  W32TempDir dir;
  const std::string lister = EchoArgs();
  for (bool atExit : {false, true}) {
    SCOPED_TRACE(atExit ? "the way out" : "stopped");
    char listPath[256] = "LONG.LST";
    bool created = false;
    int fileCode = 0;
    ASSERT_EQ(StartLister(lister.c_str(), "-forever", "x.zip", listPath, sizeof listPath, &created,
                          &fileCode),
              0);
    int status = 0;
    // Waits up to ten seconds (2000 times 5 ms) for 20 bytes of output, proof that the lister is
    // running before it is stopped.
    for (int i = 0; i < 2000 && dir.Read("LONG.LST").size() < 20; ++i) Sleep(5);
    EXPECT_EQ(PollLister(&status), 1);
    if (atExit) {
      EndChildren();
      // EndChildren removes the unfinished list file too, whereas after StopLister the test
      // deletes it itself.
      EXPECT_EQ(GetFileAttributesA("LONG.LST"), INVALID_FILE_ATTRIBUTES);
      // The end of the process may show only after a moment, so this polls with a limit.
      for (int i = 0; i < 2000 && PollLister(&status) == 1; ++i) Sleep(5);
    } else {
      EXPECT_EQ(StopLister(), 0);
      EXPECT_EQ(PollLister(&status), 0);
      Remove("LONG.LST");
    }
    EXPECT_EQ(PollLister(&status), 0);
  }
}

// In a console of its own (CREATE_NEW_CONSOLE), waited for through WaitSessionEnd; a name and
// typed words outside the ANSI code page arrive as themselves.
TEST(W32Process, SessionPassesTheEntryWhole) {
  W32TempDir dir;
  const std::string lister = EchoArgs();
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";
  struct {
    std::string fileArg, arguments, written;
  } cases[] = {
      {"a&b c.txt", "x y", "[a&b c.txt]\n[x]\n[y]\n"},
      {japan + " \xF0\x9F\x98\x80.txt", japan + " y",
       "[" + japan + " \xF0\x9F\x98\x80.txt]\n[" + japan + "]\n[y]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileArg);
    StartRecord record{};
    record.title = "VANTREX Edit Session test";
    record.program = lister.c_str();
    record.options = "-o OUT.TXT";
    record.fileArg = c.fileArg.c_str();
    record.arguments = c.arguments.c_str();
    record.inherit = 1;
    record.related = 1;
    ASSERT_EQ(DosStartSession(&record), 0);
    EXPECT_EQ(WaitSessionEnd(), 0);  // returns once the program has ended
    EXPECT_EQ(WithoutCr(dir.Read("OUT.TXT")), c.written);
    EXPECT_EQ(WaitSessionEnd(), 0);  // nothing held any more: at once
  }
}

// Every program started sees the environment whole, names and values outside the ANSI code page
// too: the program's own, or the block a start record gives.
TEST(W32Process, ChildrenSeeTheEnvironmentWhole) {
  W32TempDir dir;
  const std::string lister = EchoArgs();
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";
  // Set through the wide call, since the ANSI one cannot carry these characters on every code
  // page. The expected text holds the same ones in UTF-8.
  ASSERT_TRUE(SetEnvironmentVariableW(L"VANTREX_W32_VALUE", L"\u65E5\u672C \u00E9t\u00E9"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"VANTREX_\u65E5\u672C", L"name"));
  const std::string own =
      "[VANTREX_W32_VALUE=" + japan + " \xC3\xA9t\xC3\xA9]\n[VANTREX_" + japan + "=name]\n";
  const std::string words = "-env VANTREX_W32_VALUE -env VANTREX_" + japan;

  StartRecord record{};
  record.program = lister.c_str();
  record.options = "-o OUT1.TXT";
  record.arguments = words.c_str();
  record.related = 1;
  ASSERT_EQ(DosStartSession(&record), 0);
  EXPECT_EQ(WaitSessionEnd(), 0);
  EXPECT_EQ(WithoutCr(dir.Read("OUT1.TXT")), own);

  // Entries end with a NUL and one more NUL ends the block. The NULs are added as counted strings
  // because a literal would be cut at the first. The block replaces the environment and does not
  // add to it: the second variable, set in this process, must read back as unset.
  const std::string block = "VANTREX_W32_VALUE=" + japan + " given" + std::string(1, '\0') +
                            "SystemRoot=C:\\windows" + std::string(2, '\0');
  record.options = "-o OUT2.TXT";
  record.environment = block.c_str();
  ASSERT_EQ(DosStartSession(&record), 0);
  EXPECT_EQ(WaitSessionEnd(), 0);
  EXPECT_EQ(WithoutCr(dir.Read("OUT2.TXT")),
            "[VANTREX_W32_VALUE=" + japan + " given]\n[VANTREX_" + japan + " unset]\n");

  std::string args = lister + std::string(1, '\0') + "-o OUT3.TXT " + words + std::string(1, '\0');
  ASSERT_EQ(DosExecPgm(args.data(), 0, "t"), 0);
  // Read with no wait in between, so DosExecPgm must return only after the program has ended.
  EXPECT_EQ(WithoutCr(dir.Read("OUT3.TXT")), own);

  EXPECT_EQ(RunCommandLine(("\"" + lister + "\" -o OUT4.TXT " + words).c_str()), 0);
  EXPECT_EQ(WithoutCr(dir.Read("OUT4.TXT")), own);

  char listPath[256] = "ENV.LST";
  EXPECT_EQ(RunLister(lister, words.c_str(), "a.zip", listPath), 0);
  EXPECT_EQ(WithoutCr(dir.Read(listPath)), own + "[a.zip]\n");
  Remove(listPath);
  // A null value deletes the variable; the environment belongs to the whole test process and would
  // otherwise leak into later tests.
  SetEnvironmentVariableW(L"VANTREX_W32_VALUE", nullptr);
  SetEnvironmentVariableW(L"VANTREX_\u65E5\u672C", nullptr);
}

// A batch file whose name holds cmd.exe's metacharacters runs itself and nothing else.
TEST(W32Process, BatchFileNameRunsNothingElse) {
  W32TempDir dir;
  const char* name = "a&b %OS% (1).bat";
  // No blank stands before ">", as echo would write it to the file. This works because ARG does
  // not end in a digit, which cmd.exe could take for a handle number.
  dir.Add(name, "@echo ran %1> RAN.TXT\r\n");
  StartRecord record{};
  record.program = "cmd.exe";
  // With /C the interpreter ends after the batch file; with /K it would stay open and the wait
  // below would not return.
  record.options = "/C";
  record.fileArg = name;
  record.arguments = "ARG";
  record.related = 1;
  ASSERT_EQ(DosStartSession(&record), 0);
  EXPECT_EQ(WaitSessionEnd(), 0);
  // Had the name been cut at the & or %OS% been expanded, cmd.exe would have looked for another
  // file and RAN.TXT would lack this line.
  EXPECT_EQ(WithoutCr(dir.Read("RAN.TXT")), "ran ARG\n");
}
}  // namespace
