// The help pages seen from the terminal, and --help and --version, which never take it over.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

// As the terminal shows them, the title's 0xEC as its glyph: the POSIX options, defaults and
// environment.
const std::vector<std::string> kOptionsPage = {
    "  \u221E VANTREX v1.00 - A Full-Screen Directory/File Viewer for Terminals \u221E",
    "",
    "      Syntax:  vantrex [options] [--] [[dir/][file]]   (wildcards valid)",
    "               vantrex --help | --version   cmd | vantrex [options] [-]",
    "  OPTIONS, each its own argument",
    "  -1bf    Border b/f colors (0-F)       -0[+-]  Hold each message a second",
    "  -2bf    Text b/f colors (0-F)         -Pn     Msg clear pause seconds (0-9)",
    "  -3bf    Marked text b/f colors (0-F)  -S[+-]  Case sensitive search",
    "  -B[+-]  Beep mode                     -Tn     Tab & LR scroll size (1-8)",
    "  -Dn     Number of dir columns (1-5)   -V[c,]r Number of video cols,rows",
    "  -F[+-]  IFS directory view mode       -W[+-]  Line wrap",
    "  -I[+-]  Directory history             -Yn     Locate mode seconds (0-9)",
    "  -L[+-]  Loop directory menu           -Z[+-]  Locate mode case sensitivity",
    "  -R[+-]  Ask before replacing a file   -G[+-]  File Screen colours (Alt+E)",
    "  -An     Archive list file action - K=keep, D=delete, P=prompt",
    "  -Cext~pgm[~op1~optn~]  ext  = Arc extension, pgm = Arc pgm, opts = Arc options",
    "  -Efile[~op1~optn~]     file = Text editor, default $VISUAL, $EDITOR, then vi",
    "  -K[k|K][f|F][e|E][s|S][d|D][t|T][a|A]  Directory menu sort keys",
    "  -M[+-]  Mouse on/off, -Mn rate unused -Xn     Program type (0,1,2,8), unused",
    "  --      End of the options            --help  --version  Print and exit",
    "  Environment: VANTREXFLAGS options, as on the command line; TMP, else TMPDIR,",
    "  the archive list files' directory (else /tmp); SHELL the shell",
    "  (else /bin/sh); VISUAL, EDITOR the editor; COMSPEC runs the shell's hint",
    "  (else /bin/sh); ESCDELAY how long Esc waits for a key sequence (50 ms).",
    "  (Press a key to continue)",
};

// Entries count from 0 and match screen rows. The line that asks for a key is entry 25, so a
// 25-row screen (rows 0 to 24) loses it and a 50-row one shows it. A line added above it shifts
// that row, and the pressRow values in the test cases have to follow.
const std::vector<std::string> kDirectoryPage = {
    "                    VANTREX v1.00 - Directory Screen Help",
    "",
    "  Arrows    Move entry lightbar           S       Sort directory menu",
    "  Pgup/pgdn Go to prev/next page          T       Change entry's attributes",
    "  Home/end  Go to first/last entry        X       Execute entry",
    "  Enter     View file or enter directory  Ins     Mark entry",
    "  Esc       Prev dir or clear locate str  Del     Unmark entry",
    "  F1        Help                          a-Ins   Mark all entries",
    "  F2        Enter/exit entry locate mode  a-Del   Unmark all entries",
    "  F10       End program                   Space   Toggle mark of entry and move",
    "  A         List archive file entry       c-Space Toggle mark of all entries",
    "  1-5 (alt) Number of directory columns   a-A     Change archive list action",
    "  C         Copy entry                    a-B     Beep on/off",
    "  D         Delete entry                  a-C     Locate mode case sense on/off",
    "  E         Edit entry                    a-F     FAT-IFS dir screen toggle",
    "  K         Make new directory            a-I     Directory history on/off",
    "  M         Move entry                    a-L     Loop dir list on/off",
    "  R         Rename entry                  a-O     Shell to command prompt",
    "  O         Touch entry                   a-R     Re-read directory",
    "  P         New file, dir or wildcard     a-V     Change video mode",
    "  Links: @name -> target (IFS view), @ before the size (FAT view); ! a link to",
    "  nothing. Enter on a link to a directory keeps the link's path, as cd does.",
    "  Drives: the mounted file systems, by their mount paths, the root first.",
    "  Paths as /a/b; a typed ~ or ~/ at the start is $HOME. NO_COLOR: no colours.",
    "  Mouse: click moves, double click enters, right click marks; -M- turns it off",
    "  (Press a key to continue)",
    "",
};

// Here the line that asks for a key is entry 21, so it shows at 25 rows as well as at 50. The same
// rule holds: adding or removing a line above it changes pressRow for both File Screen cases.
const std::vector<std::string> kFilePage = {
    "                       VANTREX v1.00 - File Screen Help",
    "",
    "  Arrows    Up/down/right/left            G    Go to line number or offset",
    "  a-left    Go to column 1                P    New file, dir or wildcard",
    "  Pgup/pgdn Full screen up/down           Q    Quit to next wildcard file",
    "  Home/end  Top/bottom of file            a-B  Beep on/off",
    "  Esc/Enter Exit file                     a-C  Search case sense on/off",
    "  F1        Help                          a-H  Hex display on/off",
    "  F2        Search for text string        a-O  Shell to command prompt",
    "  F3        Search for text string again  a-T  Tabs on/off",
    "  F10       End program                   a-V  Change video mode",
    "  /         Case-sensitive search         a-W  Line wrapping on/off",
    "  \\         Case-insensitive search       a-R  Regular expression search on/off",
    "  s-F3      Search backward again         F    Follow the file as it grows",
    "  Up/down   Earlier search texts at the search prompt",
    "                                          a-U  UTF-8 text on/off",
    "                                          a-Z  Compressed file's bytes/text",
    "                                          a-E  Colour escapes, overstrike on/off",
    "  Mouse: click, wheel (s-wheel: a page), scroll bar, key bar words; -M- off",
    "  With the mouse on, Shift+drag still selects text in xterm-like terminals",
    "",
    "  (Press a key to continue)",
    "",
};

// The page as a screen of the given height shows it: cut at the bottom, blank rows after it.
std::vector<std::string> Shown(const std::vector<std::string>& page, int rows) {
  // The smaller of the two counts keeps the copy inside the page. With 12 rows the first 12
  // entries are taken; with 50 the whole page is.
  std::vector<std::string> out(page.begin(), page.begin() + std::min<size_t>(page.size(), rows));
  // Pads a short page with empty rows, so that a comparison covers the full height and also proves
  // that nothing of the screen behind shows below the page. The 23 entries of the File Screen page
  // get two empty rows at 25.
  out.resize(size_t(rows), "");
  return out;
}

// The screen without its last row, whose free space moves as other tests write to the disk.
std::string Settled(const Terminal& t) {
  std::string text;
  // The newline after each row keeps the row boundaries in the string, so text that moved to
  // another row does not compare equal.
  for (int r = 0; r + 1 < t.Rows(); ++r) text += t.Row(r) + "\n";
  return text;
}

// Turns each cell's attribute into a letter and compares whole rows: row 0 must be 0x30
// throughout, the rows under it 0x1F, blank rows included. The width is fixed at 80, so this works
// only for terminals 80 columns wide. The checks are not fatal, so one call can report several
// wrong rows.
void ExpectPageColours(const Terminal& t, int rows) {
  EXPECT_EQ(t.AttrLetters(0, {{0x30, 'b'}, {0x1F, 't'}}), std::string(80, 'b')) << t.Dump();
  for (int r = 1; r < rows; ++r)
    EXPECT_EQ(t.AttrLetters(r, {{0x30, 'b'}, {0x1F, 't'}}), std::string(80, 't'))
        << "row " << r << "\n"
        << t.Dump();
}

// One run of the help test: which screen F1 is pressed on, and the terminal height. The screen
// decides which key page follows the options page.
struct HelpCase {
  bool fileScreen;
  int rows;
  int pressRow;  // where the key page shows "(Press a key to continue)", -1 cut off
};

// gtest finds this overload through the parameter's namespace and uses it to describe the case in
// its messages, instead of dumping the struct's bytes.
void PrintTo(const HelpCase& c, std::ostream* os) {
  *os << (c.fileScreen ? "File Screen, " : "Directory Screen, ") << c.rows << " rows";
}

class E2eCommonHelp : public testing::TestWithParam<HelpCase> {};

// Walks the whole path: start on a directory or a file, keep the screen's text, F1 for the options
// page, a key for the key page, another key back to the kept text, then F10 for a normal exit.
// Each step waits for its result before the next key is sent, so a failed wait ends the test
// there.
TEST_P(E2eCommonHelp, BothPagesThenTheScreenAsItWas) {
  const HelpCase& c = GetParam();
  TempDir dir({{"note.txt", "first line\nsecond line\n"}});
  Terminal t;
  StartOptions o;
  o.rows = c.rows;
  o.args = {c.fileScreen ? dir.Path("note.txt") : dir.path};
  ASSERT_TRUE(t.Start(o));
  // The File Screen's line count is done once its status shows the line total.
  ASSERT_TRUE(t.WaitForScreenContains(c.fileScreen ? "1 of 2 " : "note.txt"));
  // The text just waited for can arrive before the rest of the screen. The copy taken next is what
  // the final screen is compared with, so output has to have settled first.
  ASSERT_TRUE(t.WaitIdle());
  std::string before = Settled(t);

  ASSERT_TRUE(t.Key("F1"));
  // Compares every row of the terminal, since Shown returns exactly as many rows as it has.
  ASSERT_TRUE(t.WaitForRows(0, Shown(kOptionsPage, c.rows)));
  ExpectPageColours(t, c.rows);

  ASSERT_TRUE(t.Key("Space"));
  const std::vector<std::string>& keyPage = c.fileScreen ? kFilePage : kDirectoryPage;
  ASSERT_TRUE(t.WaitForRows(0, Shown(keyPage, c.rows)));
  ExpectPageColours(t, c.rows);
  // Checks the table's pressRow against the screen by itself. Searching backwards from position 0
  // can match only at the start of the row, so a result of 0 means that the row begins with the
  // text.
  if (c.pressRow >= 0)
    EXPECT_EQ(t.Row(c.pressRow).rfind("  (Press a key to continue)", 0), 0u) << t.Dump();
  else
    EXPECT_EQ(t.Text().find("Press a key"), std::string::npos) << t.Dump();

  // The key that ends the page is used up: Down would move the light bar or the text.
  ASSERT_TRUE(t.Key("Down"));
  // The redraw arrives some time after the key, so the comparison is repeated until it holds
  // rather than made once.
  ASSERT_TRUE(t.WaitFor([&] { return Settled(t) == before; }, "the screen drawn as it was"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// 25 rows cuts the Directory Screen's key page before its last lines, while the File Screen's
// fits; 50 rows leaves blank space under both.
INSTANTIATE_TEST_SUITE_P(Screens, E2eCommonHelp,
                         testing::Values(HelpCase{false, 25, -1}, HelpCase{false, 50, 25},
                                         HelpCase{true, 25, 21}, HelpCase{true, 50, 21}),
                         [](const testing::TestParamInfo<HelpCase>& info) {
                           // gtest needs these names to be unique and free of spaces and
                           // punctuation. Screen and height together give that, for example
                           // Directory25 and File50.
                           return std::string(info.param.fileScreen ? "File" : "Directory") +
                                  std::to_string(info.param.rows);
                         });

// A terminal shorter than the options page cuts it at the bottom.
TEST(E2eCommonHelpShort, OptionsPageIsCutAtTheBottom) {
  TempDir dir({{"note.txt", "x\n"}});
  Terminal t;
  StartOptions o;
  o.rows = 12;
  o.args = {dir.path};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForScreenContains("note.txt"));
  ASSERT_TRUE(t.Key("F1"));
  ASSERT_TRUE(t.WaitForRows(0, Shown(kOptionsPage, 12)));
  // The key prompt is below the cut on both pages at 12 rows, yet a key must still move on from
  // each of them.
  ASSERT_TRUE(t.Key("Space"));
  ASSERT_TRUE(t.WaitForRows(0, Shown(kDirectoryPage, 12)));
  ASSERT_TRUE(t.Key("Space"));
  // Neither help page contains this file name, so finding it shows that the listing is back.
  ASSERT_TRUE(t.WaitForScreenContains("note.txt"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// A resize while a help page is up draws the page again at the new size, and the screen behind
// it comes back at that size too.
TEST(E2eCommonHelpShort, ResizeRedrawsThePageAndTheScreenAfterIt) {
  TempDir dir({{"note.txt", "x\n"}});
  Terminal t;
  ASSERT_TRUE(t.StartArgs({dir.path}));
  ASSERT_TRUE(t.WaitForScreenContains("note.txt"));
  ASSERT_TRUE(t.Key("F1"));
  ASSERT_TRUE(t.WaitForRows(0, Shown(kOptionsPage, 25)));
  // Lets the first drawing finish, so that what is read after the resize comes from the redraw.
  ASSERT_TRUE(t.WaitIdle());
  t.Resize(30, 80);
  // The options page has 25 entries, so at 30 rows the last five rows must be blank.
  ASSERT_TRUE(t.WaitForRows(0, Shown(kOptionsPage, 30)));
  ASSERT_TRUE(t.WaitIdle());  // the colours may follow the text
  ExpectPageColours(t, 30);
  ASSERT_TRUE(t.Key("Space"));
  ASSERT_TRUE(t.WaitForRows(0, Shown(kDirectoryPage, 30)));
  ASSERT_TRUE(t.Key("Space"));
  // Row 28 is the last but one of 30, where the status line belongs at the new height. At the old
  // height it would be on row 23.
  ASSERT_TRUE(t.WaitForText(28, "Page: 1 of 1"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

struct InfoCase {
  const char* arg;
  std::vector<std::string> lines;  // each appears in the output, in this order
};

void PrintTo(const InfoCase& c, std::ostream* os) {
  *os << c.arg;
}

class E2eCommonInfo : public testing::TestWithParam<InfoCase> {};

// Runs the program to its end on a terminal and examines the raw bytes it sent, because escape
// sequences would not be visible in the screen's text.
TEST_P(E2eCommonInfo, PrintsWithoutTakingTheTerminal) {
  const InfoCase& c = GetParam();
  Terminal t;
  ASSERT_TRUE(t.StartArgs({c.arg}));
  e2e::ExitStatus exit = t.WaitExit();
  EXPECT_TRUE(exit.done);
  EXPECT_EQ(exit.code, 0);
  std::string raw = t.Raw();
  // This sequence switches to the alternate screen. The next check, for any sequence that starts
  // with ESC and a bracket, covers it too; this one gives the more telling message.
  EXPECT_EQ(raw.find("\x1b[?1049h"), std::string::npos) << "the screen was taken over";
  EXPECT_EQ(raw.find("\x1b["), std::string::npos) << testing::PrintToString(raw);
  // Each search starts after the previous match, which enforces the order of the lines. When a
  // line is not found the position stays, so the lines after it are still checked.
  size_t at = 0;
  for (const std::string& line : c.lines) {
    size_t found = raw.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\nin: " << raw;
    if (found != std::string::npos) at = found + line.size();
  }
  EXPECT_EQ(raw.find("Press a key"), std::string::npos) << raw;
  // The local mode flags hold echo and line input, among others. They must be as they were before
  // the program ran, or the shell would be left with a changed terminal.
  EXPECT_EQ(t.Modes().c_lflag, t.InitialModes().c_lflag);
}

INSTANTIATE_TEST_SUITE_P(
    Args, E2eCommonInfo,
    testing::Values(
        InfoCase{"--help",
                 {"      Syntax:  vantrex [options] [--] [[dir/][file]]   (wildcards valid)\r\n",
                  "  OPTIONS, each its own argument\r\n",
                  "  -1bf    Border b/f colors (0-F)       -0[+-]  Hold each message a second\r\n",
                  "  -Dn     Number of dir columns (1-5)   -V[c,]r Number of video cols,rows\r\n",
                  "  -Efile[~op1~optn~]     file = Text editor, default $VISUAL, $EDITOR, then vi",
                  "  (else /bin/sh); ESCDELAY how long Esc waits for a key sequence (50 ms).\r\n"}},
        InfoCase{"--version", {"VANTREX v1.00\r\n"}}),
    [](const testing::TestParamInfo<InfoCase>& info) {
      // Drops the two leading dashes, which gtest does not allow in a test name: --help becomes
      // help.
      return std::string(info.param.arg).substr(2);
    });

// A bad option says what was wrong and, on a line of its own, where the options are listed.
// The option is quoted whole, a character beyond ASCII too.
TEST(E2eCommonInfoInvalid, InvalidOptionPointsToHelp) {
  // The second letter takes two bytes in UTF-8. Quoting only the first byte after the dash would
  // break the character and fail the match below.
  for (std::string letter : {"h", "\u00e9"}) {
    SCOPED_TRACE(letter);
    Terminal t;
    ASSERT_TRUE(t.StartArgs({"-" + letter}));
    e2e::ExitStatus exit = t.WaitExit();
    EXPECT_EQ(exit.code, 1);
    std::string raw = t.Raw();
    // Keeps what follows the last switch back from the alternate screen, since a message written
    // before it would vanish with that screen. If the switch was never sent, substr throws and the
    // test fails.
    std::string tail = raw.substr(raw.rfind("\x1b[?1049l"));
    EXPECT_NE(tail.find("\r\n\r\nInvalid option '" + letter +
                        "' in command line input\r\n"
                        "Try 'vantrex --help' for the options.\r\n\r\n\r\n"),
              std::string::npos)
        << testing::PrintToString(tail);
    EXPECT_EQ(t.Modes().c_lflag, t.InitialModes().c_lflag);
  }
}

// Runs a command through the shell and returns its standard output. The exit status is dropped,
// and a command that cannot be started gives an empty string, so callers judge by the text.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    // fread returns 0 at the end of the output or on an error, which ends the loop. Appending by
    // length handles a partly filled last buffer.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Lines come without their newline, and a newline at the very end adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "-D", "-V", "--help": the option a word of a listing names, or "" for none.
std::string OptionOf(const std::string& word) {
  // Long options are kept whole, and the bare -- counts as an option too.
  if (word.rfind("--", 0) == 0) return word;
  // Cuts off the argument: -V[c,]r gives -V and -Mn gives -M. A lone dash, as in the -An line of
  // the help, is too short and gives nothing. The cast is needed because isalnum is undefined for
  // negative char values.
  if (word.size() >= 2 && word[0] == '-' && isalnum(uint8_t(word[1]))) return word.substr(0, 2);
  return "";
}

// The lines of a manual section, from its heading to the next one.
std::vector<std::string> Section(const std::vector<std::string>& man, const std::string& name) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : man) {
    // A line that starts in the first column is a heading. It opens the section if it equals the
    // name exactly and closes it otherwise, and is not itself collected. Empty lines inside the
    // section are kept, and an unknown name gives an empty result.
    if (!line.empty() && line[0] != ' ')
      in = line == name;
    else if (in)
      out.push_back(line);
  }
  return out;
}

// The manual page renders cleanly and lists the options and the environment that --help lists.
TEST(E2eCommonManual, RendersWithoutWarningsAndAgreesWithHelp) {
  const std::string page = VANTREX_MANPAGE;
  // The order of the redirections matters: standard error is first pointed at the pipe, then
  // standard output is discarded. What comes back is just the warnings; the other way round both
  // would be discarded.
  EXPECT_EQ(Output("MANWIDTH=80 man -l --warnings '" + page + "' 2>&1 >/dev/null"), "");
  std::vector<std::string> man =
      Lines(Output("MANWIDTH=80 MAN_KEEP_FORMATTING= man -l '" + page + "' 2>/dev/null | col -bx"));
  // Stops here if there is hardly any text, as the comparisons below would then report every
  // option as missing from the manual.
  ASSERT_GT(man.size(), 50u) << "the page did not render";

  std::set<std::string> inHelp, inManual;
  std::vector<std::string> help = Lines(Output(std::string(VANTREX_BINARY) + " --help"));
  bool options = false;
  std::string environment;
  // Splits the help in two. Lines from the OPTIONS heading up to Environment: are searched for
  // options; the rest is joined for the environment check. The --help and --version of the syntax
  // lines therefore do not count as listed options.
  for (const std::string& line : help) {
    if (line.find("OPTIONS") != std::string::npos) options = true;
    if (line.find("Environment:") != std::string::npos) options = false;
    if (!options) {
      environment += line + " ";
      continue;
    }
    std::istringstream words(line);
    for (std::string w; words >> w;)
      if (!OptionOf(w).empty()) inHelp.insert(OptionOf(w));
  }
  // An option's entry starts at column 7 with a dash; deeper lines are its description and are
  // passed over, so options mentioned there do not count. The word runs to the next blank, or to
  // the end of the line if there is none, since the count is then larger than what is left.
  for (const std::string& line : Section(man, "OPTIONS"))
    if (line.size() > 8 && line.compare(0, 7, "       ") == 0 && line[7] == '-')
      inManual.insert(OptionOf(line.substr(7, line.find(' ', 7) - 7)));
  // Every option that the parser takes.
  const std::set<std::string> all = {
      "-0", "-1", "-2", "-3", "-A", "-B", "-C", "-D", "-E", "-F", "-G", "-I",     "-K",       "-L",
      "-M", "-P", "-R", "-S", "-T", "-V", "-W", "-X", "-Y", "-Z", "--", "--help", "--version"};
  // Comparing both sets with one fixed list catches an option that the help and the manual both
  // lack, which comparing them with each other would not. A new option has to be added in all
  // three places.
  EXPECT_EQ(inHelp, all);
  EXPECT_EQ(inManual, all);

  std::string manEnvironment;
  // The blank between joined lines keeps the last word of one from running into the first word of
  // the next.
  for (const std::string& line : Section(man, "ENVIRONMENT")) manEnvironment += line + " ";
  for (const char* name :
       {"VANTREXFLAGS", "TMP", "TMPDIR", "SHELL", "VISUAL", "EDITOR", "COMSPEC", "ESCDELAY"}) {
    EXPECT_NE(environment.find(name), std::string::npos) << name << " in --help";
    EXPECT_NE(manEnvironment.find(name), std::string::npos) << name << " in the manual";
  }
}

}  // namespace
