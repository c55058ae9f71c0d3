// Compressed files viewed as their text, the fixtures made here from a known text with the
// command-line tools: the status row's format and sizes, rows at go-to points, End, a search's
// line, the bytes on Alt+Z, and a cut stream shown up to where it broke.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

constexpr int kLines = 1000000;  // about 13 MB of text: several checkpoints apart

std::string Text() {
  std::string s;
  s.reserve(size_t(kLines) * 14);
  for (int i = 1; i <= kLines; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// The page rows as lines from..to (at most 21 rows).
std::vector<std::string> PageOf(int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i <= to; ++i) rows.push_back("line " + std::to_string(i));
  rows.resize(21, "");
  return rows;
}

// A size as the status row gives it: one decimal of kB, MB, GB (of 1000s).
std::string ShortSize(uint64_t bytes) {
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB"};
  if (bytes < 1000) return std::to_string(bytes) + " B";
  uint64_t tenths = bytes / 100;
  int unit = 0;
  while (tenths >= 10000 && unit < 3) {
    tenths = (tenths + 500) / 1000;
    ++unit;
  }
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
}

uint64_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Each field padded to its width, or one blank after it when it fills that.
void AddField(std::string& row, const std::string& field, size_t width) {
  row += field;
  row += field.size() < width ? std::string(width - field.size(), ' ') : " ";
}

std::string StatusRow(const std::string& position, const std::string& path,
                      const std::string& mark) {
  std::string row;
  AddField(row, position, 17);
  AddField(row, "1", 5);
  row += "File: " + path;
  if (!mark.empty()) {
    // The mark's arrow is one cell; its UTF-8 form three bytes.
    const size_t cells = mark.size() - 2;
    row.resize(80 - cells, ' ');
    row += mark;
  }
  return row;
}

std::string Mark(const char* format, const std::string& path, uint64_t textSize) {
  return std::string(" ") + format + " " + ShortSize(SizeOf(path)) + " \u2192 " +
         ShortSize(textSize) + " ";
}

std::string BoxText(const std::string& text) {
  const size_t pad = (76 - text.size()) / 2;
  return "\u2502" + std::string(pad, ' ') + text + std::string(76 - pad - text.size(), ' ') +
         "\u2502";
}

bool Open(Terminal& t, const std::string& path) {
  StartOptions o;
  o.args = {"-P0", path};
  o.env = {e2e::RootOnlyMounts()};
  return t.Start(o) && t.WaitForText(1, "F1=Help");
}

struct Fixture {
  const char* name;
  const char* format;
  const char* command;  // makes name from text.txt in the directory
};

TEST(E2eFileCompressed, EveryFormatViewedAsItsTextAtGoToPointsEndAndASearch) {
  const std::string text = Text();
  TempDir dir({{"text.txt", text}});
  const Fixture fixtures[] = {
      {"one.gz", "gzip", "gzip -6 -c text.txt > one.gz"},
      // Two members, the second starting inside a line.
      {"two.gz", "gzip",
       "head -c 6000001 text.txt | gzip -c > two.gz && tail -c +6000002 text.txt | gzip -c >> "
       "two.gz"},
      {"text.bz2", "bzip2", "bzip2 -c text.txt > text.bz2"},
      {"blocks.xz", "xz", "xz -c --block-size=1MiB -T2 text.txt > blocks.xz"},
      {"text.zst", "zstd", "zstd -q -c text.txt > text.zst"},
      // Frames decoded apart, on the helpers; lines cut between them.
      {"frames.zst", "zstd",
       "split -b 1500001 text.txt part. && for p in part.*; do zstd -q -c $p; done > frames.zst && "
       "rm part.*"},
      // pzstd's frames, each after a skippable frame that gives its size.
      {"p.zst", "zstd", "pzstd -q -p2 -c text.txt > p.zst"},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(std::system(("cd '" + dir.path + "' && " + f.command).c_str()), 0);
    const std::string path = dir.Path(f.name);
    const std::string mark = Mark(f.format, path, text.size());
    Terminal t;
    ASSERT_TRUE(Open(t, path));
    ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 1000000", path, mark)}));
    EXPECT_TRUE(t.RowsAre(2, PageOf(1, 21), {0, 79}));
    // The text's size on the space row, the count of the whole text.
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_NE(t.Row(24).find("file 11,888,896"), std::string::npos) << t.Row(24);

    for (int line : {500000, 17, 999980, 654321}) {
      SCOPED_TRACE(line);
      ASSERT_TRUE(t.Type("g"));
      ASSERT_TRUE(t.Type(std::to_string(line)));
      ASSERT_TRUE(t.Key("Enter"));
      ASSERT_TRUE(t.WaitForRows(2, PageOf(line, line + 20), {0, 79}));
      ASSERT_TRUE(t.WaitForRows(23, {StatusRow(std::to_string(line) + " of 1000000", path, mark)}));
    }
    ASSERT_TRUE(t.Key("End"));
    ASSERT_TRUE(t.WaitForRows(2, PageOf(999980, 1000000), {0, 79}));
    ASSERT_TRUE(t.Key("Home"));
    ASSERT_TRUE(t.Key("F2"));
    ASSERT_TRUE(t.Type("line 777777"));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitForRows(12, {BoxText("Text \"LINE 777777\" found")}, {1, 78}));
    EXPECT_TRUE(t.RowsAre(2, {"line 777777"}, {0, 79}));
    EXPECT_TRUE(t.RowsAre(23, {StatusRow("777777 of 1000000", path, mark)}));
    // And backward from the end.
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(t.Key("End"));
    ASSERT_TRUE(t.Key("Shift+F3"));
    ASSERT_TRUE(t.WaitForRows(12, {BoxText("Text \"LINE 777777\" found")}, {1, 78}));
    EXPECT_TRUE(t.RowsAre(2, {"line 777777"}, {0, 79}));
    ASSERT_TRUE(t.Key("Esc"));

    // Alt+Z: the file's own bytes, with their own size; again: the text.
    ASSERT_TRUE(t.Key("Alt+Z"));
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(23).find("\u2192") == std::string::npos; },
                          "the bytes without the mark"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_EQ(t.Row(2).find("line 1"), std::string::npos) << t.Row(2);
    ASSERT_TRUE(t.Key("Alt+Z"));
    ASSERT_TRUE(t.WaitForRows(23, {StatusRow("1 of 1000000", path, mark)}));
    ASSERT_TRUE(t.WaitForRows(2, PageOf(1, 21), {0, 79}));
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
  }
}

// Hex shows the text's bytes at the text's offsets.
TEST(E2eFileCompressed, HexShowsTheText) {
  TempDir dir({{"a.txt", "alpha\nbeta\n"}});
  ASSERT_EQ(
      std::system(("gzip -c '" + dir.Path("a.txt") + "' > '" + dir.Path("a.gz") + "'").c_str()), 0);
  Terminal t;
  ASSERT_TRUE(Open(t, dir.Path("a.gz")));
  ASSERT_TRUE(t.WaitForRows(2, {"alpha", "beta", ""}, {0, 79}));
  ASSERT_TRUE(t.Key("Alt+H"));
  ASSERT_TRUE(t.WaitForRows(
      2,
      {"000000   61 6C 70 68 61 0A 62 65-74 61 0A                  *alpha\u25D9beta\u25D9     *"},
      {0, 79}));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// A stream cut short: the view shows the text that was good and says where it broke.
TEST(E2eFileCompressed, ACutStreamShowsWhatWasGoodAndWhereItBroke) {
  const std::string text = Text();
  TempDir dir({{"text.txt", text}});
  ASSERT_EQ(
      std::system(("cd '" + dir.path + "' && gzip -c text.txt | head -c 400000 > cut.gz").c_str()),
      0);
  const std::string path = dir.Path("cut.gz");
  Terminal t;
  ASSERT_TRUE(Open(t, path));
  ASSERT_TRUE(t.WaitForRows(
      12, {BoxText("The gzip data is broken at byte 400000 of the file: the text ends there")},
      {1, 78}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForRows(2, PageOf(1, 21), {0, 79}));
  // The last line shown is the start of a line of the text.
  ASSERT_TRUE(t.Key("End"));
  ASSERT_TRUE(t.WaitIdle());
  std::string last = t.Row(22, {0, 79});
  while (!last.empty() && last.back() == ' ') last.pop_back();
  ASSERT_EQ(last.rfind("line ", 0), 0u) << last;
  const std::string number = last.substr(5);
  ASSERT_FALSE(number.empty());
  EXPECT_NE(text.find("\n" + last), std::string::npos) << last;
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// A broken part in the middle of a file whose parts are decoded apart (an xz block, a zstd
// frame): the text before it is all there, and the message names the part's place in the file.
TEST(E2eFileCompressed, ABrokenPartInTheMiddleShowsTheTextBeforeItAndWhereItBroke) {
  const std::string text = Text();
  TempDir dir({{"text.txt", text}});
  struct Case {
    const char* name;
    const char* format;
    // Makes name and prints the broken part's compressed offset, its text offset and the
    // compressed offset of the part after it.
    const char* command;
  };
  const Case cases[] = {
      // Block 5's header size byte made 0, which no header has.
      {"blocks.xz", "xz",
       "xz -c --block-size=1MiB -T2 text.txt > blocks.xz && "
       "xz --robot -lvv blocks.xz | awk -F'\t' '$1 == \"block\" && $4 == 5 {print $5, $6} "
       "$1 == \"block\" && $4 == 6 {print $5}' | tr '\\n' ' ' > where && "
       "printf '\\000' | dd of=blocks.xz bs=1 seek=$(cut -d' ' -f1 where) conv=notrunc "
       "2>/dev/null && cat where"},
      // Frame 4's header with its reserved bit set.
      {"frames.zst", "zstd",
       "split -b 1500001 text.txt part. && for p in part.*; do zstd -q -c $p > $p.zst; done && "
       "cat part.*.zst > frames.zst && in=$(cat part.aa.zst part.ab.zst part.ac.zst | wc -c) && "
       "printf '\\054' | dd of=frames.zst bs=1 seek=$((in + 4)) conv=notrunc 2>/dev/null && "
       "echo $in 4500003 $((in + $(wc -c < part.ad.zst)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* made = popen(("cd '" + dir.path + "' && " + c.command).c_str(), "r");
    ASSERT_NE(made, nullptr);
    unsigned long long in = 0, out = 0, next = 0;
    const int fields = fscanf(made, "%llu %llu %llu", &in, &out, &next);
    ASSERT_EQ(pclose(made), 0);
    ASSERT_EQ(fields, 3);
    ASSERT_GT(out, 0u);
    Terminal t;
    ASSERT_TRUE(Open(t, dir.Path(c.name)));
    // Where it broke: in the broken part, past the part before it.
    ASSERT_TRUE(
        t.WaitFor([&] { return t.Text().find("data is broken at byte") != std::string::npos; },
                  "the broken data's message"));
    const std::string row = t.Row(12);
    const size_t at = row.find("broken at byte ");
    ASSERT_NE(at, std::string::npos) << row;
    const unsigned long long brokeAt = std::stoull(row.substr(at + 15));
    EXPECT_GE(brokeAt, in) << row;
    EXPECT_LT(brokeAt, next) << row;
    EXPECT_NE(row.find(std::string("The ") + c.format + " data is broken at byte"),
              std::string::npos)
        << row;
    ASSERT_TRUE(t.Key("Esc"));
    // The text before the broken part, whole: its lines at End (the last one cut where the part
    // starts) and at a go-to point in the parts before it.
    const std::string good = text.substr(0, out);
    std::vector<std::string> lines;
    for (size_t from = 0; from < good.size();) {
      const size_t end = good.find('\n', from);
      lines.push_back(good.substr(from, end == std::string::npos ? std::string::npos : end - from));
      from = end == std::string::npos ? good.size() : end + 1;
    }
    ASSERT_TRUE(t.Key("End"));
    ASSERT_TRUE(t.WaitForRows(2, std::vector<std::string>(lines.end() - 21, lines.end()), {0, 79}));
    ASSERT_TRUE(t.Type("g"));
    ASSERT_TRUE(t.Type("100000"));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitForRows(2, PageOf(100000, 100020), {0, 79}));
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
  }
}

}  // namespace
