// Archive listing with real zip and tar archives: the lister runs without a shell, its output
// goes to the list file, which is shown and then kept, deleted or asked about.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e_ops_common.h"

using ops_e2e::Exists;
using ops_e2e::ReadAll;
using ops_e2e::Session;

namespace {
// Makes an archive of one file named inner-file.txt with a shell command of the test's own.
bool MakeArchive(const e2e::TempDir& work, const std::string& command) {
  // The steps are chained with &&, so system() hands back zero only when the cd, the write of
  // inner-file.txt and the last step of the command all went through.
  std::string line =
      "cd '" + work.path + "' && echo hello > inner-file.txt && " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// Keeping the three places apart keeps the entry numbers given to Select() predictable: neither
// inner-file.txt, which stays in work, nor a list file in tmp turns up among the entries of the
// listed directory.
struct ArchiveDirs {
  e2e::TempDir tmp;   // TMP: where list files go
  e2e::TempDir work;  // where archives are made
  e2e::TempDir dir;   // the listed directory
  // The archive at dir/name, made by command (which writes "out" in work).
  bool Add(const std::string& name, const std::string& command) {
    if (!MakeArchive(work, command)) return false;
    // The archive gets its final name through rename() and not in the shell command, so a name
    // with spaces or semicolons arrives unchanged. Moving "out" away also leaves work ready for
    // the next Add().
    return std::rename(work.Path("out").c_str(), dir.Path(name).c_str()) == 0;
  }
  // The base is the archive's name without its extension: data.zip is listed in data.LST. When
  // that name is taken the program moves on to data-1.LST, which a test reaches with
  // List("data-1").
  std::string List(const std::string& base) const { return tmp.Path(base + ".LST"); }
  std::vector<std::string> Env() const { return {"TMP=" + tmp.path}; }
};

// From the archive question to the File Screen showing the list, then back.
bool ListAndLeave(Session& s, const std::string& question) {
  // Enter takes the default Y. The listed directory has no inner-file.txt of its own, so that text
  // on the screen means the list is being shown. Esc is only sent, not waited for: a caller has to
  // wait for the screen that follows before it looks at the list file.
  return s.Ask("a", question) && s.t.Key("Enter") && s.t.WaitForScreenContains("inner-file.txt") &&
         s.t.Key("Esc");
}

// Keeping and deleting go by the option alone; with -AP the question decides. Only n keeps the
// list there, while Esc counts as the default Y just as Enter does.
TEST(E2eOpsArchive, ZipListedThenKeptDeletedOrAskedAbout) {
  struct Case {
    const char* action;
    const char* answer;  // at the deletion question, for -AP
    bool kept;
  } cases[] = {{"-AK", nullptr, true},
               {"-AD", nullptr, false},
               {"-AP", "n", true},
               {"-AP", "Esc", false},
               {"-AP", "Enter", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + (c.answer ? c.answer : ""));
    // New directories for each case: a data.LST kept by one case would push the next one to
    // another name, and the checks below would look at the wrong file.
    ArchiveDirs a;
    ASSERT_TRUE(a.Add("data.zip", "zip out.zip inner-file.txt && mv out.zip out"));
    Session s;
    ASSERT_TRUE(s.Open(a.dir.path, "data.zip", {c.action}, a.Env()));
    // Entry 0 is the parent directory "..", so the archive is entry 1.
    ASSERT_TRUE(s.Select(1));
    ASSERT_TRUE(ListAndLeave(s, "List archive file data.zip? ([Y]/[n]/[c]hange options)"));
    if (c.answer) {
      ASSERT_TRUE(s.t.WaitForScreenContains("Delete archive list file "));
      ASSERT_TRUE(s.t.WaitForScreenContains("data.LST? ([Y]/[n])"));
      // The letter n goes in as typed text, while Esc and Enter are names of keys and have to go
      // through Key().
      if (std::string(c.answer) == "n")
        ASSERT_TRUE(s.t.Type("n"));
      else
        ASSERT_TRUE(s.t.Key(c.answer));
    }
    ASSERT_TRUE(s.t.WaitForScreenContains("data.zip"));
    // The file is looked at only after the program has settled, since the deletion follows the
    // key.
    ASSERT_TRUE(s.t.WaitIdle());
    EXPECT_EQ(Exists(a.List("data")), c.kept);
    if (c.kept) {
      EXPECT_NE(ReadAll(a.List("data")).find("inner-file.txt"), std::string::npos);
      struct stat st;
      ASSERT_EQ(stat(a.List("data").c_str(), &st), 0);
      // 077 masks the bits of group and others: mode 0600 gives 0, while 0644 would give 044 and
      // fail.
      EXPECT_EQ(st.st_mode & 077, 0u) << "the list file is private";
    }
    EXPECT_TRUE(s.Quit());
  }
}

// The "Method" column tells which options a run used. Options answered with n must be gone in the
// next run, options answered with y must still be there, and each check needs data.LST to come
// from the run just made.
TEST(E2eOpsArchive, ChangedOptionsForOneRunOrKept) {
  ArchiveDirs a;
  ASSERT_TRUE(a.Add("data.zip", "zip out.zip inner-file.txt && mv out.zip out"));
  Session s;
  ASSERT_TRUE(s.Open(a.dir.path, "data.zip", {"-AK"}, a.Env()));
  ASSERT_TRUE(s.Select(1));
  const char* question = "List archive file data.zip? ([Y]/[n]/[c]hange options)";
  // unzip -l has no "Method" column; the default -v has.
  ASSERT_TRUE(s.Ask("a", question));
  ASSERT_TRUE(s.Ask("c", "Enter new archive utility options >"));
  ASSERT_TRUE(s.Answer("-l", "Keep these after this execution? ([y]/[N])"));
  ASSERT_TRUE(s.t.Type("n"));
  ASSERT_TRUE(s.t.WaitForScreenContains("inner-file.txt"));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(ReadAll(a.List("data")).find("Method"), std::string::npos);
  unlink(a.List("data").c_str());  // a kept list would make the next one take another name

  ASSERT_TRUE(ListAndLeave(s, question));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_NE(ReadAll(a.List("data")).find("Method"), std::string::npos) << "one run only";
  unlink(a.List("data").c_str());

  ASSERT_TRUE(s.Ask("a", question));
  ASSERT_TRUE(s.Ask("c", "Enter new archive utility options >"));
  ASSERT_TRUE(s.Answer("-l", "Keep these after this execution? ([y]/[N])"));
  ASSERT_TRUE(s.t.Type("y"));
  ASSERT_TRUE(s.t.WaitForScreenContains("inner-file.txt"));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  // Without this the next run would write data-1.LST, and the check below would read the list of
  // the run before, which was made with -l anyway and so would pass without proving anything.
  unlink(a.List("data").c_str());
  ASSERT_TRUE(ListAndLeave(s, question));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(ReadAll(a.List("data")).find("Method"), std::string::npos) << "kept";

  // Esc at the options question runs nothing.
  unlink(a.List("data").c_str());
  ASSERT_TRUE(s.Ask("a", question));
  ASSERT_TRUE(s.Ask("c", "Enter new archive utility options >"));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  // The list was removed just before, so a file here could only come from a new run.
  EXPECT_FALSE(Exists(a.List("data")));
  EXPECT_TRUE(s.Quit());
}

// A .jar is a zip archive under an extension the program does not know at first. The test answers
// the type question for one run, then has the extension learned, then lists again without being
// asked.
TEST(E2eOpsArchive, StandardTypeQuestionAndLearnedExtension) {
  ArchiveDirs a;
  ASSERT_TRUE(a.Add("arch.jar", "zip out.zip inner-file.txt && mv out.zip out"));
  ASSERT_TRUE(a.Add("t.tar", "tar cf out inner-file.txt"));
  Session s;
  // With -AK each list of arch.jar stays behind and later runs take other names, so for this
  // archive the test goes by the screen and reads no list file.
  ASSERT_TRUE(s.Open(a.dir.path, "arch.jar", {"-AK"}, a.Env()));
  // Entries: .. arch.jar t.tar
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("a", "List archive file arch.jar? ([Y]/[n]/[c]hange options)"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForScreenContains("What is the STANDARD extension for this archive type?>"));
  // An unknown type is refused and the same question comes back with "Bad type." before it, ready
  // for a new answer.
  ASSERT_TRUE(s.Answer("qqq", "Bad type. What is the STANDARD extension for this archive type?>"));
  ASSERT_TRUE(s.t.Type("zip"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForScreenContains("inner-file.txt"));
  ASSERT_TRUE(s.t.Key("Esc"));

  // With c and y the entry's own extension is learned with the zip program.
  ASSERT_TRUE(s.Ask("a", "List archive file arch.jar?"));
  ASSERT_TRUE(s.t.Type("c"));
  // The plain zip answer of the first run was not remembered, so the type has to be given again
  // before the options question comes.
  ASSERT_TRUE(s.Answer("zip", "Enter new archive utility options >"));
  ASSERT_TRUE(s.Answer("-l", "Keep these after this execution? ([y]/[N])"));
  ASSERT_TRUE(s.t.Type("y"));
  ASSERT_TRUE(s.t.WaitForScreenContains("inner-file.txt"));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.Ask("a", "List archive file arch.jar?"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForScreenContains("inner-file.txt"));  // no standard-type question
  ASSERT_TRUE(s.t.Key("Esc"));

  // The default .TAR row: tar -tvf.
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(ListAndLeave(s, "List archive file t.tar?"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_NE(ReadAll(a.List("t")).find("inner-file.txt"), std::string::npos);
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsArchive, RefusalsMissingProgramAndHostileNames) {
  ArchiveDirs a;
  ASSERT_TRUE(a.Add("a;touch pwned;b.zip", "zip out.zip inner-file.txt && mv out.zip out"));
  ASSERT_TRUE(a.Add("x.zzz", "tar cf out inner-file.txt"));
  ASSERT_TRUE(a.Add("y.tgz", "tar czf out inner-file.txt"));
  a.dir.Add("sub/", "");
  Session s;
  // Each -C value holds an extension, a program and its options, separated by ~. So .zzz goes to a
  // program that does not exist and .tgz to tar with -tzvf.
  ASSERT_TRUE(s.Open(a.dir.path, "x.zzz", {"-AK", "-Czzz~no-such-lister~-l~", "-Ctgz~tar~-tzvf~"},
                     a.Env()));
  // Entries: .. sub a;touch pwned;b.zip x.zzz y.tgz
  ASSERT_TRUE(s.Select(0));
  // The parent directory and sub are both turned down at once, with a notice in place of the
  // question.
  ASSERT_TRUE(s.Ask("a", "Current entry cannot be a archive file"));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("a", "Current entry cannot be a archive file"));

  ASSERT_TRUE(s.Select(2));
  // The question shows the end of the name behind three dots, which here stand in for "a;t".
  ASSERT_TRUE(s.Ask("a", "List archive file ...ouch pwned;b.zip?"));
  ASSERT_TRUE(s.t.Type("n"));
  ASSERT_TRUE(s.t.WaitIdle());
  // Answering n must leave no list file behind, not even an empty one.
  EXPECT_FALSE(Exists(a.List("a;touch pwned;b")));
  ASSERT_TRUE(ListAndLeave(s, "List archive file ...ouch pwned;b.zip?"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_NE(ReadAll(a.List("a;touch pwned;b")).find("inner-file.txt"), std::string::npos);
  // Had a shell read the name, "touch pwned" would have run as a command of its own and left a
  // file in its current directory. Both likely places are checked.
  EXPECT_FALSE(Exists(a.dir.Path("pwned")));
  EXPECT_FALSE(Exists(a.tmp.Path("pwned")));

  ASSERT_TRUE(s.Select(3));
  // x.zzz is a sound tar archive, so the failure below comes from the missing program and not from
  // the content.
  ASSERT_TRUE(s.Ask("a", "List archive file x.zzz?"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForScreenContains("Archive program no-such-lister not found"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_FALSE(Exists(a.List("x"))) << "a failed run deletes the list file";

  ASSERT_TRUE(s.Select(4));
  ASSERT_TRUE(ListAndLeave(s, "List archive file y.tgz?"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_NE(ReadAll(a.List("y")).find("inner-file.txt"), std::string::npos);
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsArchive, ListerFailureIsReported) {
  ArchiveDirs a;
  // Not a zip at all: unzip ends with a status other than 0 and 2.
  a.dir.Add("bad.zip", "this is no archive");
  Session s;
  ASSERT_TRUE(s.Open(a.dir.path, "bad.zip", {"-AK"}, a.Env()));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("a", "List archive file bad.zip?"));
  ASSERT_TRUE(s.t.Key("Enter"));
  // Only the start of the message is matched; what follows the comma is left open.
  ASSERT_TRUE(s.t.WaitForScreenContains("unzip execute failed,"));
  ASSERT_TRUE(s.t.WaitIdle());
  // A failed run removes its list even under -AK, which keeps only the lists of runs that worked.
  EXPECT_FALSE(Exists(a.List("bad")));
  EXPECT_TRUE(s.Quit());
}

}  // namespace

namespace {
// The message box of a 25-row screen with a notice centred in it, or a question at its start, as
// whole rows from row 11.
std::vector<std::string> Box(const std::string& text, bool centred = true) {
  // A box glyph takes three bytes in UTF-8, so std::string's count-and-character constructor
  // cannot repeat it.
  auto repeat = [](const char* glyph, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += glyph;
    return out;
  };
  // The odd column goes to the right: "Archive program vtx-endless stopped" has 35 characters, so
  // left is 41 / 2 = 20 and right is 21. The text must be ASCII, as size() counts bytes, and at
  // most 76 long.
  const int left = centred ? (76 - int(text.size())) / 2 : 0;
  const int right = 76 - int(text.size()) - left;
  // One blank, a border, 76 columns of text and a border make 79 columns, the width the callers
  // compare with {0, 79}.
  return {" \u250C" + repeat("\u2500", 76) + "\u2510",
          " \u2502" + std::string(left, ' ') + text + std::string(right, ' ') + "\u2502",
          " \u2514" + repeat("\u2500", 76) + "\u2518"};
}

TEST(E2eOpsArchive, PlantedLinkAtTheListNameIsLeftAlone) {
  ArchiveDirs a;
  ASSERT_TRUE(a.Add("data.zip", "zip out.zip inner-file.txt && mv out.zip out"));
  a.work.Add("victim", "precious");
  // The link takes the name the list would get. The program must neither write through it into
  // victim nor replace it, but go on to data-1.LST.
  ASSERT_EQ(symlink(a.work.Path("victim").c_str(), a.List("data").c_str()), 0);
  Session s;
  ASSERT_TRUE(s.Open(a.dir.path, "data.zip", {"-AK"}, a.Env()));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(ListAndLeave(s, "List archive file data.zip?"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(ReadAll(a.work.Path("victim")), "precious");
  struct stat st;
  // lstat() looks at the link itself; stat() would follow it to victim and S_ISLNK could never
  // hold.
  ASSERT_EQ(lstat(a.List("data").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "not removed: it is not the program's";
  EXPECT_NE(ReadAll(a.List("data-1")).find("inner-file.txt"), std::string::npos);
  EXPECT_TRUE(s.Quit());
}

// Without TMP and TMPDIR the list goes to /tmp, never beside the archive; names already taken,
// there and beside it, stay as they are, and the path shows in the program's form.
TEST(E2eOpsArchive, WithoutTmpTheListGoesToTmpAndTouchesNoFileOfTheUser) {
  ArchiveDirs a;
  const std::string base = "vtx" + std::to_string(getpid()) + "d";
  ASSERT_TRUE(a.Add(base + ".zip", "zip out.zip inner-file.txt && mv out.zip out"));
  a.dir.Add(base + ".LST", "the user's notes");
  const std::string taken = "/tmp/" + base + ".LST";
  {
    std::ofstream planted(taken);
    planted << "another user's notes";
  }
  struct Cleanup {
    std::string planted, list;
    ~Cleanup() {
      unlink(planted.c_str());
      unlink(list.c_str());
    }
  } cleanup{taken, "/tmp/" + base + "-1.LST"};
  Session s;
  s.writable = {"/tmp"};
  ASSERT_TRUE(s.Open(a.dir.path, base + ".zip", {"-AP"}, {"TMP", "TMPDIR"}));
  ASSERT_TRUE(s.Select(2));  // after the user's .LST
  ASSERT_TRUE(ListAndLeave(s, "List archive file " + base + ".zip?"));
  const std::string shown = "/tmp/" + base + "-1.LST";
  ASSERT_TRUE(s.t.WaitForRows(11, Box("Delete archive list file " + shown + "? ([Y]/[n])", false),
                              {0, 79}));
  EXPECT_NE(ReadAll("/tmp/" + base + "-1.LST").find("inner-file.txt"), std::string::npos);
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_FALSE(Exists("/tmp/" + base + "-1.LST"));
  EXPECT_EQ(ReadAll(taken), "another user's notes");
  EXPECT_EQ(ReadAll(a.dir.Path(base + ".LST")), "the user's notes");
  EXPECT_TRUE(s.Quit());
}

// A list file that cannot be made runs no lister, and the message says why: a TMP under a plain
// file, one that is not there, and one on a read-only file system (which root cannot write
// either), in a mount namespace of the program's own.
TEST(E2eOpsArchive, ListFileThatCannotBeMadeIsReportedWithItsCause) {
  struct Case {
    const char* how;
    const char* tmp;  // under work
    bool readOnly;
    const char* says;
  } cases[] = {{"under a plain file", "plain/tmp", false, "directory error"},
               {"not there", "gone/tmp", false, "directory not found"},
               {"read-only", "ro", true, "DosOpen error, rc=19"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ArchiveDirs a;
    ASSERT_TRUE(a.Add("data.zip", "zip out.zip inner-file.txt && mv out.zip out"));
    a.work.Add("plain", "a file, not a directory");
    a.work.Add("ro/", "");
    const std::string tmp = a.work.Path(c.tmp);
    Session s;
    e2e::StartOptions o;
    o.args = {"-AK", a.dir.path};
    if (c.readOnly) {
      const std::string probe =
          "unshare --mount --propagation private sh -c "
          "'mount -t tmpfs -o ro none \"$0\"' '" +
          tmp + "' 2>/dev/null";
      if (std::system(probe.c_str()) != 0) {
        ADD_FAILURE() << "no mount namespace of its own here: the read-only case cannot run";
        continue;
      }
      o.binary = "/usr/bin/unshare";
      o.args.insert(o.args.begin(),
                    {"--mount", "--propagation", "private", "/bin/sh", "-c",
                     "mount -t tmpfs -o ro none \"$0\" && exec \"$@\"", tmp, VANTREX_BINARY});
    }
    o.env = {"TMP=" + tmp, "TZ=UTC"};
    o.cwd = a.dir.path;
    ASSERT_TRUE(s.t.Start(o));
    ASSERT_TRUE(s.t.WaitForScreenContains("data.zip"));
    ASSERT_TRUE(s.Select(1));
    ASSERT_TRUE(s.Ask("a", "List archive file data.zip?"));
    ASSERT_TRUE(s.t.Key("Enter"));
    // The box's row whole, but for the list file's short name, which is the temporary one's.
    const std::string prefix = "Unable to create archive list file ";
    const std::string suffix = std::string(", ") + c.says;
    std::string shown, seen;
    ASSERT_TRUE(s.t.WaitFor(
        [&] {
          std::string row = s.t.Row(12);
          while (!row.empty() && row.back() == ' ') row.pop_back();
          if (!row.empty()) seen = row;
          size_t from = row.find(prefix), to = row.rfind(suffix);
          if (from == std::string::npos || to == std::string::npos || to < from) return false;
          shown = row.substr(from + prefix.size(), to - from - prefix.size());
          return row == Box((prefix + shown).append(suffix))[1];
        },
        "the list file's failure"))
        << "row 12 showed: " << seen;
    EXPECT_TRUE(shown.ends_with("data.LST")) << shown;
    EXPECT_EQ(s.t.Text().find("DosExecPgm"), std::string::npos) << s.t.Dump();
    ASSERT_TRUE(s.t.WaitForText(2, ".."));
    ASSERT_TRUE(s.t.WaitIdle());
    EXPECT_FALSE(Exists(a.work.Path("plain/tmp")));
    EXPECT_TRUE(s.Quit());
  }
}

// A lister that never ends, with a helper of its own; both ignore SIGTERM and write for ever.
struct EndlessLister {
  e2e::TempDir tools;
  EndlessLister() {
    // The script leaves the process ids in files whose common start comes from PIDS: $! is the
    // helper in the background, $$ the script itself. The loops begin output at once and pause 10
    // ms between lines.
    tools.Add("vtx-endless",
              "#!/bin/sh\ntrap '' TERM\n"
              "(trap '' TERM; while :; do echo helper; sleep 0.01; done) &\n"
              "echo $! > \"$PIDS.helper\"\necho $$ > \"$PIDS.lister\"\n"
              "while :; do echo lister; sleep 0.01; done\n");
    chmod(tools.Path("vtx-endless").c_str(), 0755);
  }
  std::vector<std::string> Env(const ArchiveDirs& a) const {
    const char* path = getenv("PATH");
    // The tools directory comes first so that vtx-endless is found; the rest of PATH stays because
    // the script calls sleep.
    return {"TMP=" + a.tmp.path, "PIDS=" + tools.Path("pid"),
            "PATH=" + tools.path + ":" + (path ? path : "/usr/bin:/bin")};
  }
  bool Started() const {
    return Exists(tools.Path("pid.helper")) && Exists(tools.Path("pid.lister"));
  }
  std::vector<pid_t> Pids() const {
    return {std::stoi(ReadAll(tools.Path("pid.lister"))),
            std::stoi(ReadAll(tools.Path("pid.helper")))};
  }
};

// The state letter follows the command name, which stands in parentheses and may hold a ")"
// itself, hence the search from the end. In "812 (sh) Z 1" the last ")" is at 7 and the state at
// 9. A zombie counts as gone: it has ended and only waits to be collected.
bool Gone(pid_t pid) {
  std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

TEST(E2eOpsArchive, EndlessListerIsStoppedByAKeyOrEndedWithTheProgram) {
  for (const char* how : {"Esc", "Ctrl+C", "SIGTERM"}) {
    SCOPED_TRACE(how);
    const bool signalled = std::string(how) == "SIGTERM";
    ArchiveDirs a;
    a.dir.Add("big.zzz", "whatever");
    EndlessLister lister;
    Session s;
    ASSERT_TRUE(s.Open(a.dir.path, "big.zzz", {"-AK", "-Czzz~vtx-endless~-v~"}, lister.Env(a)));
    ASSERT_TRUE(s.Select(1));
    ASSERT_TRUE(s.Ask("a", "List archive file big.zzz?"));
    ASSERT_TRUE(s.t.Key("Enter"));
    ASSERT_TRUE(s.t.WaitFor([&] { return lister.Started(); }, "the lister running"));
    const std::vector<pid_t> pids = lister.Pids();
    ASSERT_TRUE(s.t.WaitFor([&] { return ReadAll(a.List("big")).size() > 100; }, "output"));
    if (signalled) {
      s.t.Signal(SIGTERM);
      EXPECT_EQ(s.t.WaitExit().code, 128 + SIGTERM);
    } else {
      ASSERT_TRUE(s.t.Key(how));
      ASSERT_TRUE(s.t.WaitForRows(11, Box("Archive program vtx-endless stopped"), {0, 79}));
      ASSERT_TRUE(s.t.WaitForText(2, ".."));
      ASSERT_TRUE(s.t.WaitIdle());
    }
    for (pid_t pid : pids) {
      EXPECT_TRUE(s.t.WaitFor([&] { return Gone(pid); }, "no process of the lister left"));
    }
    EXPECT_FALSE(Exists(a.List("big"))) << "the list file is removed";
    if (!signalled) {
      EXPECT_TRUE(s.Quit());
    }
  }
}

// A lister whose helper leaves its session and its parent (setsid -f): the helper is ended too,
// when the lister is stopped, when the program is ended, and when the lister ends on its own.
// A process of the test's own, no descendant of the program's, is left alone.
TEST(E2eOpsArchive, ListersEscapedHelperEndsWithIt) {
  e2e::TempDir tools;
  tools.Add("vtx-escaping",
            "#!/bin/sh\n"
            "setsid -f sh -c 'trap \"\" TERM; echo $$ > \"$PIDS.escaped\";"
            " while :; do sleep 0.01; done'\n"
            "while [ ! -s \"$PIDS.escaped\" ]; do sleep 0.01; done\n"
            "echo inner-file.txt\n"
            "if [ \"$1\" = -forever ]; then trap '' TERM; while :; do sleep 0.01; done; fi\n");
  ASSERT_EQ(chmod(tools.Path("vtx-escaping").c_str(), 0755), 0);
  const pid_t bystander = fork();
  ASSERT_GE(bystander, 0);
  if (bystander == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (const char* how : {"Esc", "SIGTERM", "ends on its own"}) {
    SCOPED_TRACE(how);
    const std::string way = how;
    ArchiveDirs a;
    a.dir.Add("big.zzz", "whatever");
    const char* path = getenv("PATH");
    const std::string options =
        std::string("-Czzz~vtx-escaping~") + (way == "ends on its own" ? "-v" : "-forever") + "~";
    Session s;
    ASSERT_TRUE(s.Open(a.dir.path, "big.zzz", {"-AK", options},
                       {"TMP=" + a.tmp.path, "PIDS=" + tools.Path("pid"),
                        "PATH=" + tools.path + ":" + (path ? path : "/usr/bin:/bin")}));
    unlink(tools.Path("pid.escaped").c_str());
    ASSERT_TRUE(s.Select(1));
    ASSERT_TRUE(s.Ask("a", "List archive file big.zzz?"));
    ASSERT_TRUE(s.t.Key("Enter"));
    ASSERT_TRUE(s.t.WaitFor([&] { return ReadAll(tools.Path("pid.escaped")).size() > 1; },
                            "the helper running"));
    const pid_t escaped = std::stoi(ReadAll(tools.Path("pid.escaped")));
    ASSERT_FALSE(Gone(escaped));
    if (way == "SIGTERM") {
      ASSERT_TRUE(s.t.WaitFor([&] { return ReadAll(a.List("big")).size() > 1; }, "output"));
      s.t.Signal(SIGTERM);
      EXPECT_EQ(s.t.WaitExit().code, 128 + SIGTERM);
    } else if (way == "Esc") {
      ASSERT_TRUE(s.t.WaitFor([&] { return ReadAll(a.List("big")).size() > 1; }, "output"));
      ASSERT_TRUE(s.t.Key("Esc"));
      ASSERT_TRUE(s.t.WaitForRows(11, Box("Archive program vtx-escaping stopped"), {0, 79}));
    } else {
      ASSERT_TRUE(s.t.WaitForRows(2, {"inner-file.txt", ""}, {0, 79}));  // the list shown
    }
    EXPECT_TRUE(s.t.WaitFor([&] { return Gone(escaped); }, "the escaped helper ended"));
    if (way != "SIGTERM") {
      if (way == "ends on its own") {
        ASSERT_TRUE(s.t.Key("Esc"));
      }
      ASSERT_TRUE(s.t.WaitForText(2, ".."));
      EXPECT_TRUE(s.Quit());
    }
    if (!Gone(escaped)) kill(escaped, SIGKILL);  // never left running by a failed test
  }
  EXPECT_FALSE(Gone(bystander)) << "a process that is not the program's was ended";
  kill(bystander, SIGKILL);
  waitpid(bystander, nullptr, 0);
}
}  // namespace
