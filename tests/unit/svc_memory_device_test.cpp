// The in-memory console device as the screen layer drives it.
#include <gtest/gtest.h>

#include <string>

#include "layer/memory_device.h"
#include "layer/screen.h"
#include "svc_harness.h"

TEST(SvcMemoryDevice, RecordsCellsCursorAndRows) {
  SvcStartServices(25);
  ScreenHold hold;
  WriteTextAttr("abc", 3, 4, 77, 0x21);
  WriteTextAttr("cut", 3, 5, 79, 0x21);  // the layer clips at column 80
  FillAttr(0x47, 2, 4, 78);
  EXPECT_EQ(MemoryRowText(4).substr(77), "abc");
  EXPECT_EQ(MemoryRowAttrs(4).substr(77), "\x21\x47\x47");
  EXPECT_EQ(MemoryRowSlice(5, 78, 2), " c");
  EXPECT_EQ(MemoryCellChar(6, 0), 0);
  EXPECT_EQ(MemoryCellChar(25, 0), 0) << "below the device's rows";

  SetCursorState(0);
  PlaceCursor(7, 9);
  MemoryCursor cursor = MemoryCursorState();
  EXPECT_EQ(cursor.row, 7);
  EXPECT_EQ(cursor.col, 9);
  EXPECT_TRUE(cursor.visible);
  SetCursorState(-1);
  EXPECT_FALSE(MemoryCursorState().visible);

  // VioSetMode steps down the ladder past the counts the device refuses.
  MemoryRefuseRows(43, true);
  MemoryRefuseRows(50, true);
  ModeInfo mode{80, 43};
  EXPECT_EQ(VioSetMode(&mode), 0);
  EXPECT_EQ(mode.rows, 60);
  MemoryRefuseRows(30, true);
  mode.rows = 30;
  EXPECT_NE(VioSetMode(&mode), 0);
  mode.rows = 25;
  EXPECT_EQ(VioSetMode(&mode), 0);
  // Fewer rows than any screen needs are refused, as too many are; the rows stay.
  for (uint16_t rows : {uint16_t(1), uint16_t(7)}) {
    mode.rows = rows;
    EXPECT_EQ(VioSetMode(&mode), 87) << rows;
  }
  mode.rows = 8;
  EXPECT_EQ(VioSetMode(&mode), 0);
  EXPECT_EQ(mode.rows, 8);
}
