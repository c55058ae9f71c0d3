// Options of the command line and of VANTREXFLAGS, the archiver table, and the settings that
// start-up takes from the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "dirscreen/dirscreen.h"
#include "frame/configure.h"
#include "layer/device.h"
#include "layer/memory_device.h"
#include "state/archivers.h"
#include "state/state.h"

// Declared by hand so that a test can choose the switch character itself. The parameter list must
// match the definition, or the link fails; a changed return type would go unnoticed.
int ParseOptionsSyntax(const char* text, char switchChar);
int ConfigureSettings();

namespace {
// Each variable the tests set or whose absence they count on. SetUp removes them and TearDown
// restores them, so one missing here would let the user's own environment change the expected
// defaults.
const char* kVariables[] = {"VANTREXFLAGS", "TMP", "TMPDIR", "SHELL", "VISUAL", "EDITOR"};

// Settings live in globals, so every test starts from the same state: a 25 by 80 in-memory
// console, no variables of the caller, and defaults filled in by ConfigureSettings.
class CfgOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDevice = consoleDevice;
    InstallMemoryDevice(25);
    screenRows = 25;
    screenCols = 80;
    for (const char* v : kVariables) {
      // The value is copied into a string before unsetenv, because the pointer from getenv need
      // not outlive a change of the environment.
      if (const char* value = getenv(v)) saved.emplace_back(v, value);
      unsetenv(v);
    }
    optionsText[0] = 0;
    pendingMessage[0] = 0;
    modeFlags = 0;
    // Comes last, since it reads the environment and optionsText cleared above. ASSERT ends the
    // set-up on failure and the test body is then skipped.
    ASSERT_EQ(ConfigureSettings(), 0) << pendingMessage;
  }
  void TearDown() override {
    // saved holds just the variables that existed, so everything is removed first; otherwise one
    // that a test added would leak into the next.
    for (const char* v : kVariables) unsetenv(v);
    for (auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    consoleDevice = savedDevice;
  }
  // Replays start-up with the given VANTREXFLAGS and command line and returns its code. A null
  // flags leaves the variable as it stands rather than removing it, so a test that set it must
  // unset it itself.
  int Settle(const char* flags, const char* commandLine) {
    if (flags) setenv("VANTREXFLAGS", flags, 1);
    snprintf(optionsText, sizeof optionsText, "%s", commandLine);
    pendingMessage[0] = 0;
    modeFlags = 0;
    return ConfigureSettings();
  }
  const ConsoleDevice* savedDevice = nullptr;
  std::vector<std::pair<std::string, std::string>> saved;
};

std::string Row(const char* ext) {
  const ArchiverRow* row = FindArchiver(ext);
  return row ? std::string(row->program) + "|" + row->listOptions : "none";
}

struct OptionCase {
  std::string text;
  std::string message;  // empty: the text is valid
  std::function<void()> check;
};

void Flag(uint32_t bit, bool on) {
  EXPECT_EQ(IsSet(bit), on) << "bit " << std::hex << bit;
}

// Runs each text from fresh defaults through ParseOptions. Many texts pair up around a limit:
// -M1000 passes and -M1001 fails, a run of 31 digits after -D passes and one of 32 fails.
TEST_F(CfgOptions, ParseOptionsTable) {
  // The longest texts their fields take: 128 characters of editor name, 19 of extension with its
  // dot, 31 of list options. The cases below also go one step past each to see it refused.
  const std::string name128(128, 'e');
  const std::string ext19 = "." + std::string(18, 'x');
  const std::string opts31(31, 'o');
  const OptionCase cases[] = {
      {"", "", nullptr},
      {"   -D4    -W   ", "",
       [] {
         EXPECT_EQ(dirColumns, 4);
         Flag(Mode::LineWrap, true);
       }},
      {"-D3 -W+ -E/usr/bin/vim~-p~ -Ctgz~tar~-tzvf~", "",
       [] {
         EXPECT_EQ(dirColumns, 3);
         Flag(Mode::LineWrap, true);
         // The parser keeps the tildes in the editor text; ConfigureSettings splits it into name
         // and options afterwards, as ShellEditorAndProcess shows.
         EXPECT_STREQ(editorName, "/usr/bin/vim~-p~");
         // The extension was given as tgz: a missing dot is added, and the lookup ignores case.
         EXPECT_EQ(Row(".tgz"), "tar|-tzvf");
       }},
      {"-D3 -D1", "",
       [] {
         EXPECT_EQ(dirColumns, 1);
         EXPECT_EQ(effColumns, 1);
       }},
      {"-D6", "Invalid directory listing column count ", nullptr},
      {"-D", "Invalid directory listing column count ", nullptr},
      {"-D3x", "", [] { EXPECT_EQ(dirColumns, 3); }},
      {"-B- -B", "", [] { Flag(Mode::Beep, true); }},
      {"-B-", "", [] { Flag(Mode::Beep, false); }},
      {"-B+-", "Invalid character '-' in options ", nullptr},
      {"-Bx", "Invalid character 'x' in options ", nullptr},
      {"-W+ -S -Z -F -L -I- -0", "",
       [] {
         // A bare letter or a plus sets the flag and a minus clears it, so -I- is the one here
         // that ends up off.
         Flag(Mode::LineWrap, true);
         Flag(Mode::SearchCase, true);
         Flag(Mode::LocateCase, true);
         Flag(Mode::FatViewOnIfs, true);
         Flag(Mode::LoopList, true);
         Flag(Mode::DirHistory, false);
         Flag(Mode::MessageHold, true);
       }},
      {"-1A", "Invalid border color attribute ", nullptr},
      {"-1", "Invalid border color attribute ", nullptr},
      {"-1AG", "Invalid border color attribute ", nullptr},
      {"-1ab", "", [] { EXPECT_EQ(borderColor, 0xAB); }},
      {"-1ABC", "Invalid character 'C' in options ", nullptr},
      {"-2G0", "Invalid text color attribute ", nullptr},
      {"-27e -3F0", "",
       [] {
         // The first character is the option and the next two are its hexadecimal value: -27e is
         // option 2 with 7E, -3F0 option 3 with F0.
         EXPECT_EQ(textColor, 0x7E);
         EXPECT_EQ(markColor, 0xF0);
       }},
      {"-3x1", "Invalid mark color attribute ", nullptr},
      {"-T0", "Invalid tab length ", nullptr},
      {"-T9", "Invalid tab length ", nullptr},
      {"-T4", "",
       [] {
         EXPECT_EQ(tabSize, 4);
         Flag(Mode::Tabs, true);
       }},
      {"-T99999999999999999999", "Invalid tab length ", nullptr},
      {"-P0", "", [] { EXPECT_EQ(messageMillis, 0u); }},
      {"-P9", "", [] { EXPECT_EQ(messageMillis, 9000u); }},
      {"-P10", "Invalid message clear pause seconds ", nullptr},
      {"-P", "Invalid message clear pause seconds ", nullptr},
      {"-Px", "Invalid message clear pause seconds ", nullptr},
      {"-P00", "Invalid message clear pause seconds ", nullptr},
      {"-Y0", "", [] { EXPECT_EQ(locateMillis, 0u); }},
      {"-Y10", "Invalid file locate mode duration ", nullptr},
      {"-X3", "Invalid execute program type ", nullptr},
      {"-X", "Invalid execute program type ", nullptr},
      {"-X2", "", [] { EXPECT_EQ(execType, 2); }},
      {"-X12", "Invalid character '2' in options ", nullptr},
      {"-M1000", "", nullptr},
      {"-M1001", "Invalid mouse per second rate ", nullptr},
      {"-M0", "Invalid mouse per second rate ", nullptr},
      {"-M-", "", [] { EXPECT_FALSE(mouseReporting); }},
      {"-M-x", "Invalid character 'x' in options ", nullptr},
      {"-M+", "", [] { EXPECT_TRUE(mouseReporting); }},
      {"-M5", "", [] { EXPECT_TRUE(mouseReporting); }},  // a rate changes nothing
      {"-Ak", "", [] { EXPECT_EQ(archiveAction, 'K'); }},
      {"-AP", "", [] { EXPECT_EQ(archiveAction, 'P'); }},
      {"-Ax", "Invalid archive list file action ", nullptr},
      {"-AKD", "Invalid character 'D' in options ", nullptr},
      {"-Kfx", "Invalid character 'x' in sort key string \"fx\" ",
       [] { EXPECT_STREQ(sortKeys, "kfe"); }},
      {"-KsD", "", [] { EXPECT_STREQ(sortKeys, "sD"); }},
      {"-K", "", [] { EXPECT_STREQ(sortKeys, "kfe"); }},
      {"-KkfesdtA", "", [] { EXPECT_STREQ(sortKeys, "kfesdtA"); }},
      {"-KkfesdtAk", "Invalid character 'k' in options ", nullptr},
      {"-E/usr/bin/vim~-p~", "", [] { EXPECT_STREQ(editorName, "/usr/bin/vim~-p~"); }},
      {"-E" + name128, "", [&] { EXPECT_EQ(std::string(editorName), name128); }},
      {"-E" + name128 + "z", "Invalid character 'z' in options ", nullptr},
      {"-Czip~unzip~-v~", "", [] { EXPECT_EQ(Row(".ZIP"), "unzip|-v"); }},
      {"-C.zip~/opt/bin/UnZip~-l~-q~", "", [] { EXPECT_EQ(Row(".zip"), "/opt/bin/UnZip|-l -q"); }},
      {"-Ctgz~tar~-tzvf~", "", [] { EXPECT_EQ(Row(".TGZ"), "tar|-tzvf"); }},
      {"-Cgz~zcat~~", "", [] { EXPECT_EQ(Row(".GZ"), "zcat|"); }},
      {"-Czip~unzip~", "Invalid archive utility spec ", [] { EXPECT_EQ(Row(".ZIP"), "unzip|-v"); }},
      {"-Czip", "Invalid archive utility spec ", nullptr},
      {"-Czip~~-v~", "Invalid archive utility spec ", nullptr},
      {"-C7z~7z~l~x", "Invalid character 'x' in options ", nullptr},
      {"-C" + ext19 + "~p~l~", "", [&] { EXPECT_EQ(Row(ext19.c_str()), "p|l"); }},
      {"-C" + ext19 + "x~p~l~", "Invalid archive utility spec ", nullptr},
      {"-Cq~" + std::string(255, 'p') + "~l~", "", nullptr},
      {"-Cq~" + std::string(256, 'p') + "~l~", "Invalid archive utility spec ", nullptr},
      {"-Cq~p~" + opts31 + "~", "", [&] { EXPECT_EQ(Row(".Q"), "p|" + opts31); }},
      {"-Cq~p~" + opts31 + "~~", "Invalid archive utility spec ", nullptr},
      {"-Q", "Invalid option 'Q' ", nullptr},
      // A character beyond ASCII is quoted whole, with the marks that join it.
      {"-\u00e9", "Invalid option '\u00e9' ", nullptr},
      {"-q\u0303x", "Invalid option 'q\u0303' ", nullptr},
      {"-\U0001F468\u200D\U0001F469", "Invalid option '\U0001F468\u200D\U0001F469' ", nullptr},
      {"-B\u00e9", "Invalid character '\u00e9' in options ", nullptr},
      {"\u00e9", "Invalid character '\u00e9' in options ", nullptr},
      {"-Kf\u00e9", "Invalid character '\u00e9' in sort key string \"f\u00e9\" ", nullptr},
      {"-\xff", "Invalid option '\xff' ", nullptr},
      {"-\x01", "Invalid option '?' ", nullptr},
      {"-q", "Invalid option 'q' ", nullptr},
      {"D3", "Invalid character 'D' in options ", nullptr},
      {"-D3 x", "Invalid character 'x' in options ", [] { EXPECT_EQ(dirColumns, 3); }},
      {"-", "Invalid character '-' in options ", nullptr},
      {"-D3 -Q -D1", "Invalid option 'Q' ", [] { EXPECT_EQ(dirColumns, 3); }},
      {"-D" + std::string(30, '0') + "3", "", [] { EXPECT_EQ(dirColumns, 3); }},
      {"-D" + std::string(31, '0') + "3", "Invalid directory listing column count ", nullptr},
      {"-V80,50", "",
       [] {
         // Two numbers are columns, then rows. The list has four rows fewer than the screen: 50 -
         // 4 = 46.
         EXPECT_EQ(screenRows, 50);
         EXPECT_EQ(listRows, 46);
       }},
      {"-V43", "",
       [] {
         EXPECT_EQ(screenRows, 43);
         EXPECT_EQ(screenCols, 80);
       }},
      {"-V0", "Invalid video mode ", nullptr},
      {"-V80,0", "Invalid video mode ", nullptr},
      {"-V,30", "Invalid video mode ", nullptr},
      {"-V40,25", "Invalid video mode ", nullptr},
      {"-V61", "Invalid video mode ", [] { EXPECT_EQ(screenRows, 25); }},
      {"-V7", "Invalid video mode ", [] { EXPECT_EQ(screenRows, 25); }},
      {"-V80,1", "Invalid video mode ", [] { EXPECT_EQ(screenRows, 25); }},
      {"-V8", "", [] { EXPECT_EQ(screenRows, 8); }},
      {"-Z\x1b", "Invalid character '?' in options ", nullptr},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE("options \"" + c.text + "\"");
    // Puts the settings and the archiver table back to defaults, so no case sees the one before
    // it: .ZIP is unzip again after a case has made it /opt/bin/UnZip.
    ASSERT_EQ(Settle(nullptr, ""), 0);
    // The -V cases resize the screen, so the console, the row count and the geometry derived from
    // it are set to 25 rows again. DeriveGeometry has to follow screenRows.
    InstallMemoryDevice(25);
    screenRows = 25;
    DeriveGeometry();
    // Called directly, so the messages lack the ending that start-up adds. They stop at a blank,
    // ready for a text such as "in command line input".
    int rc = ParseOptions(c.text.c_str());
    EXPECT_EQ(rc, c.message.empty() ? 0 : 1);
    EXPECT_EQ(std::string(pendingMessage), c.message);
    // Checked after a failure too: -D3 -Q -D1 stops at the bad option and leaves the columns at 3.
    if (c.check) c.check();
  }
}

// The Win32 form: options run together and a value ends at the next "/".
TEST_F(CfgOptions, RunTogetherForm) {
  // Passing the slash reaches this form whatever switch character ParseOptions uses. Settings
  // carry over between the calls here, since nothing resets them.
  EXPECT_EQ(ParseOptionsSyntax("/D3/W+/B-", '/'), 0);
  EXPECT_EQ(dirColumns, 3);
  Flag(Mode::LineWrap, true);
  Flag(Mode::Beep, false);
  EXPECT_EQ(ParseOptionsSyntax("/Czip~pk~-v~/D1", '/'), 0);
  EXPECT_EQ(dirColumns, 1);
  EXPECT_EQ(Row(".ZIP"), "pk|-v");
  EXPECT_EQ(ParseOptionsSyntax("/Enotepad~-a~-b~", '/'), 0);
  // This form turns the editor text to capitals, unlike the dash form, which keeps /usr/bin/vim as
  // typed.
  EXPECT_STREQ(editorName, "NOTEPAD~-A~-B~");
  EXPECT_EQ(ParseOptionsSyntax("/1ABC", '/'), 1);
  EXPECT_STREQ(pendingMessage, "Invalid character 'C' in options ");
  EXPECT_EQ(ParseOptionsSyntax("D3", '/'), 1);
  EXPECT_STREQ(pendingMessage, "Invalid character 'D' in options ");
}

TEST_F(CfgOptions, ParseColorDigits) {
  // Two hexadecimal digits, high one first, in either case. A bad or missing digit gives -1, which
  // no colour from 0x00 to 0xFF can equal.
  EXPECT_EQ(ParseColor("1F"), 0x1F);
  EXPECT_EQ(ParseColor("a0"), 0xA0);
  EXPECT_EQ(ParseColor("G0"), -1);
  EXPECT_EQ(ParseColor("1"), -1);
  EXPECT_EQ(ParseColor(""), -1);
}

TEST_F(CfgOptions, DefaultArchiversInOrder) {
  std::string rows;
  for (const ArchiverRow* r = archiverHead; r; r = r->next)
    rows += std::string(r->extension) + " " + r->program + " " + r->listOptions + ";";
  EXPECT_EQ(rows,
            ".ARC arc -v;.ARJ arj l;.LZH lha l /v /o;.RAM loadram2 /G /Q;.TAR tar -tvf;"
            ".ZIP unzip -v;.ZOO zoo l;");
  EXPECT_EQ(archiverTail->next, nullptr);
  EXPECT_EQ(archiverHead->next->prev, archiverHead);
}

TEST_F(CfgOptions, AddArchiverReplacesOrAppends) {
  // An extension already in the table, in any case, has its row replaced; a new one is added at
  // the tail in capitals.
  EXPECT_EQ(AddArchiver(".zip", "zipinfo", "-l"), 0);
  EXPECT_EQ(Row(".Zip"), "zipinfo|-l");
  EXPECT_EQ(AddArchiver(".7z", "7z", "l"), 0);
  EXPECT_STREQ(archiverTail->extension, ".7Z");
  EXPECT_EQ(AddArchiver(".7z", "7za", "l"), 0);
  EXPECT_EQ(archiverTail->prev->next, archiverTail);
  EXPECT_EQ(Row(".7Z"), "7za|l");
  // Too long for its field: refused, never cut into another name.
  EXPECT_EQ(AddArchiver(".zip", std::string(256, 'p').c_str(), "l"), 87);
  EXPECT_EQ(Row(".ZIP"), "zipinfo|-l");
  EXPECT_EQ(AddArchiver(("." + std::string(19, 'x')).c_str(), "p", "l"), 87);
  EXPECT_EQ(FindArchiver(("." + std::string(30, 'x')).c_str()), nullptr);
  EXPECT_EQ(FindArchiver(".RAR"), nullptr);
}

TEST_F(CfgOptions, DefaultsComeFirst) {
  ASSERT_EQ(ParseOptions("-T3 -X0 -KA -P1 -Y2 -D5 -10F -2E0 -3AA -AP -Eed -B- -I- -W"), 0);
  ASSERT_EQ(Settle(nullptr, ""), 0);
  EXPECT_EQ(modeFlags.load(), Mode::Beep | Mode::DirHistory | Mode::Tabs);
  EXPECT_EQ(tabSize, 8);
  EXPECT_EQ(execType, 8);
  EXPECT_STREQ(sortKeys, "kfe");
  // Pauses are given in seconds and kept in milliseconds: -P1 made this 1000, and the default is
  // 3000.
  EXPECT_EQ(messageMillis, 3000u);
  EXPECT_EQ(locateMillis, 5000u);
  EXPECT_EQ(dirColumns, 2);
  EXPECT_EQ(effColumns, 2);
  EXPECT_EQ(borderColor, 0x30);
  EXPECT_EQ(textColor, 0x1F);
  EXPECT_EQ(markColor, 0x4F);
  EXPECT_EQ(archiveAction, 'D');
  EXPECT_STREQ(editorName, "vi");
}

TEST_F(CfgOptions, EnvironmentThenCommandLine) {
  // VANTREXFLAGS is applied first and the command line second, so the command line wins: 3, then
  // 1.
  EXPECT_EQ(Settle("-D3", "-D1"), 0);
  EXPECT_EQ(dirColumns, 1);
  EXPECT_EQ(Settle("-D1 -B-", ""), 0);
  EXPECT_EQ(dirColumns, 1);
  Flag(Mode::Beep, false);
  Flag(Mode::DirHistory, true);
  EXPECT_EQ(Settle("-Q", ""), 2);
  // A bad option points to --help on a line of its own; a text too long is no bad option.
  EXPECT_STREQ(pendingMessage,
               "Invalid option 'Q' in VANTREXFLAGS environment variable\n"
               "Try 'vantrex --help' for the options.");
  // Without this the next Settle would meet the -Q again, since a null flags leaves the variable
  // alone.
  unsetenv("VANTREXFLAGS");
  EXPECT_EQ(Settle(nullptr, "-T0"), 2);
  EXPECT_STREQ(pendingMessage,
               "Invalid tab length in command line input\nTry 'vantrex --help' for the options.");
  // The valid -D2 at the end does not help: the length alone gets the text refused.
  EXPECT_EQ(Settle(std::string(3 * kPathSize, ' ').append("-D2").c_str(), ""), 2);
  EXPECT_STREQ(pendingMessage, "Options text too long in VANTREXFLAGS environment variable");
}

TEST_F(CfgOptions, TemporaryDirectory) {
  // With a backslash and the closing zero this takes exactly kPathSize bytes.
  const std::string longest(kPathSize - 2, 'a');
  struct {
    const char* tmp;
    const char* tmpdir;
    std::string expected;
  } cases[] = {
      {nullptr, nullptr, "/tmp\\"},  // never the browsed directory
      {"/var/tmp", "/ignored", "/var/tmp\\"},
      {"/var/tmp/", nullptr, "/var/tmp\\"},
      {"C:\\TEMP\\", nullptr, "C:\\TEMP\\"},
      {nullptr, "/run/t", "/run/t\\"},
      {"", "/run/t", "/run/t\\"},
      {longest.c_str(), nullptr, longest + "\\"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Null means unset and an empty string means set to nothing; for TMP both make the search go
    // on to TMPDIR.
    c.tmp ? setenv("TMP", c.tmp, 1) : unsetenv("TMP");
    c.tmpdir ? setenv("TMPDIR", c.tmpdir, 1) : unsetenv("TMPDIR");
    ASSERT_EQ(Settle(nullptr, ""), 0) << pendingMessage;
    EXPECT_EQ(std::string(tempDir), c.expected);
  }
  // One more character would not leave room for the backslash: the value is passed over.
  const std::string tooLong(kPathSize - 1, 'a');
  setenv("TMP", tooLong.c_str(), 1);
  unsetenv("TMPDIR");
  ASSERT_EQ(Settle(nullptr, ""), 0);
  EXPECT_STREQ(tempDir, "/tmp\\");
}

TEST_F(CfgOptions, ShellEditorAndProcess) {
  EXPECT_STREQ(shellName, "/bin/sh");
  EXPECT_STREQ(editorName, "vi");
  EXPECT_STREQ(editorOptions, "");
  EXPECT_EQ(std::string(processIdText), std::to_string(getpid()));

  setenv("SHELL", "/bin/bash -l", 1);
  setenv("VISUAL", "code  --wait -n", 1);
  setenv("EDITOR", "nano", 1);
  ASSERT_EQ(Settle(nullptr, ""), 0);
  EXPECT_STREQ(shellName, "/bin/bash");
  EXPECT_STREQ(editorName, "code");
  // Each option is followed by one blank, so the two blanks after code vanish and one stays at the
  // end.
  EXPECT_STREQ(editorOptions, "--wait -n ");

  unsetenv("VISUAL");
  ASSERT_EQ(Settle(nullptr, ""), 0);
  EXPECT_STREQ(editorName, "nano");

  // EDITOR is still nano, so this shows -E going before the environment. Its tildes divide the
  // name from the options, and the case of the name is kept.
  ASSERT_EQ(Settle(nullptr, "-E/usr/bin/Vim~-p~-R~"), 0);
  EXPECT_STREQ(editorName, "/usr/bin/Vim");
  EXPECT_STREQ(editorOptions, "-p -R ");
}
}  // namespace
