// Edit and execute: the started program gets the entry's name as one argument, exactly, and no
// shell reads it; a synchronous start hands the terminal over and takes it back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e_ops_common.h"

using ops_e2e::Exists;
using ops_e2e::ReadAll;
using ops_e2e::Session;

namespace {
// A program of the test's own: writes its $0 and arguments, NUL-separated, to $ARGV_OUT (through
// a temporary name, so the file appears complete), then waits for $GO_FILE when that is set.
const char* kRecorder =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$0\" \"$@\" > \"$ARGV_OUT.tmp\"\n"
    "mv \"$ARGV_OUT.tmp\" \"$ARGV_OUT\"\n"
    "if [ -n \"$GO_FILE\" ]; then while [ ! -e \"$GO_FILE\" ]; do sleep 0.02; done; fi\n";

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t p; (p = text.find('\0', start)) != std::string::npos; start = p + 1)
    parts.push_back(text.substr(start, p - start));
  return parts;
}

struct Tools {
  e2e::TempDir dir;
  std::string recorder = dir.Path("recorder");
  std::string argvOut = dir.Path("argv");
  Tools() {
    dir.Add("recorder", kRecorder);
    chmod(recorder.c_str(), 0755);
  }
  std::vector<std::string> Argv() const { return Split(ReadAll(argvOut)); }
};

// After a synchronous program: its output stays until a key, then the program's screen is back.
bool ReturnFromProgram(Session& s) {
  return s.t.WaitForScreenContains("Press a key to return to VANTREX") && !s.t.AltScreen() &&
         s.t.Key("Space") && s.t.WaitFor([&] { return s.t.AltScreen(); }, "the screen back");
}

// Names a shell would take apart or run; each must reach the program whole.
const char* const kHostileNames[] = {
    "a;touch pwned", "$(touch pwned)", "`touch pwned`", "a & touch pwned", "a | touch pwned",
    "it's \"q\"",    "new\nline",      "%PATH%",        "-lead",
};

TEST(E2eOpsEdit, EditorGetsTheNameExactly) {
  for (const char* name : kHostileNames) {
    SCOPED_TRACE(name);
    Tools tools;
    e2e::TempDir d;
    d.Add(name, "text");
    Session s;
    ASSERT_TRUE(s.Open(d.path, "..", {"-E" + tools.recorder}, {"ARGV_OUT=" + tools.argvOut}));
    ASSERT_TRUE(s.Select(1));
    ASSERT_TRUE(s.Ask("e", "? ([Y]/[n])"));
    ASSERT_TRUE(s.t.Key("Enter"));
    ASSERT_TRUE(s.t.WaitFor([&] { return Exists(tools.argvOut); }, "the editor's arguments"));
    const std::string expected = name[0] == '-' ? std::string("./") + name : name;
    EXPECT_EQ(tools.Argv(), (std::vector<std::string>{tools.recorder, expected}));
    ASSERT_TRUE(ReturnFromProgram(s));
    EXPECT_FALSE(Exists(d.Path("pwned")));
    EXPECT_TRUE(s.Quit());
  }
}

TEST(E2eOpsEdit, WaitsForTheEditorWithTheTerminalHandedOver) {
  Tools tools;
  e2e::TempDir d({{"f.txt", "f"}, {"sub/", ""}});
  const std::string go = tools.dir.Path("go");
  Session s;
  ASSERT_TRUE(s.Open(d.path, "f.txt", {"-E" + tools.recorder},
                     {"ARGV_OUT=" + tools.argvOut, "GO_FILE=" + go}));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("e", "Current entry cannot be editted"));
  ASSERT_TRUE(s.Select(0));
  ASSERT_TRUE(s.Ask("e", "Current entry cannot be editted"));
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("e", "Edit f.txt? ([Y]/[n])"));
  ASSERT_TRUE(s.t.Type("n"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_FALSE(Exists(tools.argvOut));

  ASSERT_TRUE(s.Ask("e", "Edit f.txt? ([Y]/[n])"));
  ASSERT_TRUE(s.t.Type("y"));
  ASSERT_TRUE(s.t.WaitFor([&] { return Exists(tools.argvOut); }, "the editor to start"));
  // The editor runs in the user's terminal: the program left its screen and waits.
  ASSERT_TRUE(s.t.WaitFor([&] { return !s.t.AltScreen(); }, "the terminal handed over"));
  EXPECT_EQ(s.t.Modes().c_lflag & ICANON, s.t.InitialModes().c_lflag & ICANON);
  d.Add("made-by-editor.txt", "");
  tools.dir.Add("go", "");
  ASSERT_TRUE(ReturnFromProgram(s));
  // The listing is read again: what the editor made shows.
  ASSERT_TRUE(s.t.WaitForScreenContains("made-by-editor.txt"));
  ASSERT_TRUE(s.t.WaitForScreenContains("f.txt"));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsExecute, ProgramsAndShellScriptsGetTheirArguments) {
  Tools tools;
  e2e::TempDir d({{"sub/", ""}});
  d.Add("prog", kRecorder);
  chmod(d.Path("prog").c_str(), 0755);
  d.Add("-x.sh", kRecorder);  // not executable: it runs through the shell
  d.Add("plain.txt", "no program");
  Session s;
  ASSERT_TRUE(s.Open(d.path, "prog", {}, {"ARGV_OUT=" + tools.argvOut, "SHELL=/bin/sh"}));
  // Entries: .. sub -x.sh plain.txt prog (the order of "-x.sh" may differ; find by name)
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("x", "Current entry cannot be executed"));
  ASSERT_TRUE(s.Select(0));
  ASSERT_TRUE(s.Ask("x", "Current entry cannot be executed"));

  auto selectByName = [&](const std::string& name) {
    for (int i = 2; i <= 4; ++i) {
      if (!s.Select(i) || !s.Ask("x", "Enter arguments to ")) return false;
      bool found = s.t.Text().find("Enter arguments to " + name + " >") != std::string::npos;
      if (!s.t.Key("Esc") || !s.t.WaitIdle()) return false;
      if (found) return s.Select(i);
    }
    return false;
  };

  ASSERT_TRUE(selectByName("prog"));
  ASSERT_TRUE(s.Ask("x", "Enter arguments to prog >"));
  ASSERT_TRUE(
      s.Answer("one 'two three' $(touch pwned)", "Execute asynchronously? ([y]/[N]/[a]bort)"));
  ASSERT_TRUE(s.t.Type("a"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_FALSE(Exists(tools.argvOut)) << "abort starts nothing";

  ASSERT_TRUE(s.Ask("x", "Enter arguments to prog >"));
  ASSERT_TRUE(s.Answer("one two", "Execute asynchronously? ([y]/[N]/[a]bort)"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitFor([&] { return Exists(tools.argvOut); }, "the program's arguments"));
  EXPECT_EQ(tools.Argv(), (std::vector<std::string>{"./prog", "one", "two"}));
  ASSERT_TRUE(ReturnFromProgram(s));
  unlink(tools.argvOut.c_str());

  // Asynchronous, no arguments.
  ASSERT_TRUE(selectByName("prog"));
  ASSERT_TRUE(s.Ask("x", "Enter arguments to prog >"));
  ASSERT_TRUE(s.Answer("", "Execute asynchronously? ([y]/[N]/[a]bort)"));
  ASSERT_TRUE(s.t.Type("y"));
  ASSERT_TRUE(s.t.WaitFor([&] { return Exists(tools.argvOut); }, "the detached program"));
  EXPECT_EQ(tools.Argv(), (std::vector<std::string>{"./prog"}));
  unlink(tools.argvOut.c_str());

  // A shell script runs as the shell with its name and the typed arguments, no "/K".
  ASSERT_TRUE(selectByName("-x.sh"));
  ASSERT_TRUE(s.Ask("x", "Enter arguments to -x.sh >"));
  ASSERT_TRUE(s.Answer("a b", "Execute asynchronously? ([y]/[N]/[a]bort)"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitFor([&] { return Exists(tools.argvOut); }, "the script's arguments"));
  EXPECT_EQ(tools.Argv(), (std::vector<std::string>{"./-x.sh", "a", "b"}));
  ASSERT_TRUE(ReturnFromProgram(s));

  // A file that is no program: the start fails and names it.
  ASSERT_TRUE(selectByName("plain.txt"));
  ASSERT_TRUE(s.Ask("x", "Enter arguments to plain.txt >"));
  ASSERT_TRUE(s.Answer("", "Execute asynchronously? ([y]/[N]/[a]bort)"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForScreenContains("plain.txt execute failed, access denied"));
  EXPECT_FALSE(Exists(d.Path("pwned")));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsExecute, OutputOfASynchronousProgramStaysUntilAKey) {
  e2e::TempDir d({{"zzz.txt", "after say"}});
  d.Add("say", "#!/bin/sh\necho said by the program\n");
  chmod(d.Path("say").c_str(), 0755);
  Session s;
  ASSERT_TRUE(s.Open(d.path, "say"));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("x", "Enter arguments to say >"));
  ASSERT_TRUE(s.Answer("", "Execute asynchronously? ([y]/[N]/[a]bort)"));
  ASSERT_TRUE(s.t.Key("Enter"));
  // The user's own screen, with what the program wrote, until a key.
  ASSERT_TRUE(s.t.WaitForRows(0, {"said by the program", "", "Press a key to return to VANTREX"}));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_FALSE(s.t.AltScreen());
  EXPECT_TRUE(s.t.RowsAre(0, {"said by the program", "", "Press a key to return to VANTREX", ""}));
  ASSERT_TRUE(s.t.Key("Down"));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.AltScreen(); }, "the screen back"));
  ASSERT_TRUE(s.t.WaitForScreenContains("F10=Bye"));
  ASSERT_TRUE(s.t.WaitIdle());
  // The key only gave the screen back: the light bar stayed on say, not on zzz.txt below it.
  ASSERT_TRUE(s.Ask("x", "Enter arguments to say >"));
  ASSERT_TRUE(s.t.Key("Esc"));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsExecute, HostileProgramNamesRunOnlyThemselves) {
  for (const char* name : {"a;touch pwned", "$(touch pwned)", "-lead", "a & b"}) {
    SCOPED_TRACE(name);
    Tools tools;
    e2e::TempDir d;
    d.Add(name, kRecorder);
    chmod(d.Path(name).c_str(), 0755);
    Session s;
    ASSERT_TRUE(s.Open(d.path, "..", {}, {"ARGV_OUT=" + tools.argvOut}));
    ASSERT_TRUE(s.Select(1));
    ASSERT_TRUE(s.Ask("x", "Enter arguments to "));
    ASSERT_TRUE(s.Answer("", "Execute asynchronously?"));
    ASSERT_TRUE(s.t.Key("Enter"));
    ASSERT_TRUE(s.t.WaitFor([&] { return Exists(tools.argvOut); }, "the program's arguments"));
    EXPECT_EQ(tools.Argv(), (std::vector<std::string>{std::string("./") + name}));
    ASSERT_TRUE(ReturnFromProgram(s));
    EXPECT_FALSE(Exists(d.Path("pwned")));
    EXPECT_TRUE(s.Quit());
  }
}

}  // namespace
