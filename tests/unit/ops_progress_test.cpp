// The progress line of long work on the message line, and Esc that stops it: a copy slowed
// through the fault seam shows its own text first, then the bar, and stops at Esc with its
// summary, leaving no part of the file behind and other keys queued.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "layer/faults.h"
#include "layer/keyboard.h"
#include "layer/memory_device.h"
#include "operations/operations.h"
#include "state/state.h"
#include "svc_harness.h"

namespace fs = std::filesystem;

namespace {
struct InTempDir {
  fs::path root, before;
  InTempDir() {
    char pattern[] = "/tmp/ops_progress_XXXXXX";
    root = mkdtemp(pattern);
    before = fs::current_path();
    fs::current_path(root);
  }
  ~InTempDir() {
    SlowCopies(0, 0);
    fs::current_path(before);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The middle row of the box, columns 1 to 78, in CP437 bytes.
std::string BoxText() {
  return MemoryRowSlice(boxRow + 1, 1, 78);
}

// The row a centred text gives: 76 columns between the two frame bars.
std::string Centred(const std::string& text) {
  const size_t left = (76 - text.size()) / 2;
  return "\xB3" + std::string(left, ' ') + text + std::string(76 - left - text.size(), ' ') +
         "\xB3";
}

// The bar and share of a progress row (its rate and time left vary with the machine): the whole
// row is checked, the varying fields by their form.
bool IsProgressRow(const std::string& row) {
  static const std::regex form(
      "\xB3 *[\xDB\xB0]{10} +[0-9]+%  [0-9.]+ (B|KB|MB) of 2\\.0 MB  0 of 1 files"
      "(  [0-9.]+ (B|KB|MB)/s  [0-9]+:[0-9]{2} left)? *\xB3");
  return row.size() == 78 && std::regex_match(row, form);
}
}  // namespace

TEST(OpsProgress, ASlowCopyShowsItsTextThenTheBarAndStopsAtEsc) {
  InTempDir t;
  SvcStartServices(25);
  fs::create_directory("dest");
  std::ofstream("big", std::ios::binary) << std::string(2 << 20, 'b');
  SlowCopies(32 << 10, 40);  // 64 steps of 40 ms: about 2.5 s in all

  std::atomic<int> result{-1};
  std::thread run([&] {
    ScreenHold hold;
    result = CopyEntry("big", "dest", kAttrArchive);
  });
  // The operation's own text first, for half a second.
  EXPECT_TRUE(Eventually(
      [] { return BoxText() == Centred("Copying file big to dest, please wait ..."); }, 2000))
      << MemoryScreenText();
  EXPECT_TRUE(Eventually([] { return IsProgressRow(BoxText()); }, 3000)) << MemoryScreenText();
  // A key typed meanwhile waits its turn; Esc is taken out of it.
  MemoryPushKey('x', 0x2D);
  MemoryPushKey(0x1B, Scan::Esc);
  ASSERT_TRUE(Eventually([&] { return result.load() != -1; }, 3000));
  run.join();
  EXPECT_EQ(result.load(), kStop);
  EXPECT_EQ(BoxText(), Centred("Copy stopped: 0 of 1 files (0 B of 2.0 MB) copied"))
      << MemoryScreenText();
  EXPECT_TRUE(fs::is_empty("dest")) << "the file in flight leaves nothing";

  ScreenHold hold;
  KeyEvent key{};
  ASSERT_EQ(WaitForKeyTimed(&key, 2000, [](const KeyEvent&) { return true; }), 0);
  EXPECT_EQ(key.ch, 'x');
}

// A tree delete stops between entries at Ctrl+C (as at Esc) with what was deleted so far: a
// small tree through the walk's own steps, a large one through the layer's walk.
TEST(OpsProgress, ATreeDeleteStopsBetweenEntries) {
  struct Case {
    unsigned files;
    const char* shown;
  };
  for (const Case& c : {Case{400, "400"}, Case{1500, "1,500"}}) {
    const unsigned files = c.files;
    InTempDir t;
    SvcStartServices(25);
    fs::create_directories("tree/sub");
    for (unsigned i = 0; i < files; ++i) std::ofstream("tree/sub/f" + std::to_string(i)) << i;
    WorkView view;
    BeginWork(&view, "Delete", "delete", "DosDelete", "deleted");
    ASSERT_EQ(DosCountTree("tree", false, &view.hooks), 0);
    EXPECT_EQ(view.hooks.progress.filesTotal, files);
    bool stopped;
    {
      ScreenHold hold;
      // The keyboard thread starts at the first wait for a key; the key then reaches the queue
      // through it, and the walk sees it at its next entry.
      KeyEvent none{};
      WaitForKeyTimed(&none, 0, [](const KeyEvent&) { return false; });
      MemoryPushKey(3, 0x2E, kShiftCtrl);
      ASSERT_TRUE(Eventually([] {
        bool queued = false;
        LastKeyActivity(&queued);
        return queued;
      }));
      stopped = DeleteTree("tree", &view);
    }
    EXPECT_TRUE(stopped) << files;
    EXPECT_TRUE(view.stopped);
    fs::current_path(t.root);  // the walk stops where it is; the caller goes back to the listing
    EXPECT_LT(view.hooks.progress.filesDone, files);
    size_t left = 0;
    for (auto& e : fs::directory_iterator("tree/sub")) left += e.is_regular_file();
    EXPECT_EQ(left + view.hooks.progress.filesDone, files);
    char summary[160];
    StopSummary(&view, "deleted", summary, sizeof summary);
    EXPECT_EQ(std::string(summary),
              "Delete stopped: " + std::to_string(view.hooks.progress.filesDone) + " of " +
                  c.shown + " files deleted");
  }
}

TEST(OpsProgress, CountsAndBytesInTheirShortForms) {
  struct Case {
    uint64_t value;
    const char* count;
    const char* bytes;
  };
  const Case cases[] = {{0, "0", "0 B"},
                        {1023, "1,023", "1023 B"},
                        {1024, "1,024", "1.0 KB"},
                        {1234567, "1,234,567", "1.2 MB"},
                        {uint64_t(5600) << 20, "5,872,025,600", "5.5 GB"},
                        {uint64_t(150) << 30, "161,061,273,600", "150 GB"}};
  for (const Case& c : cases) {
    char out[40];
    FormatCount(c.value, out, sizeof out);
    EXPECT_STREQ(out, c.count) << c.value;
    FormatBytes(c.value, out, sizeof out);
    EXPECT_STREQ(out, c.bytes) << c.value;
  }
}
