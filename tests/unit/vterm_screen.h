// A libvterm screen that reads the terminal output encoder's bytes back, so that a test sees the
// cells a real terminal would show, scrolling and erasing included.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <string>
#include <utility>

#include "layer/screen.h"

class VtermScreen {
 public:
  VtermScreen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // The character shown (a blank for an erased or unwritten cell) and the PC attribute byte
  // rebuilt from the palette indexes (bold on 0-7 adds 8, reverse swaps); -1 for default colours.
  char32_t Char(int row, int col) const {
    VTermScreenCell cell = Get(row, col);
    return cell.chars[0] == 0 ? U' ' : char32_t(cell.chars[0]);
  }
  // Every character of the cell: the first and those the terminal joined to it.
  std::u32string Text(int row, int col) const {
    VTermScreenCell cell = Get(row, col);
    std::u32string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] && cell.chars[i] != uint32_t(-1);
         ++i)
      text += char32_t(cell.chars[i]);
    return text;
  }
  int Attr(int row, int col) const {
    VTermScreenCell cell = Get(row, col);
    if (!VTERM_COLOR_IS_INDEXED(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)) return -1;
    int fg = cell.fg.indexed.idx, bg = cell.bg.indexed.idx;
    if (cell.attrs.bold && fg < 8) fg += 8;  // bright by bold, as on an 8-colour terminal
    if (cell.attrs.reverse) std::swap(fg, bg);
    return Pc(fg) | Pc(bg) << 4;
  }
  // What the cell shows compared with an image cell: the same character (a blank for 0) and,
  // for anything but a blank's foreground, the same colours.
  bool Shows(int row, int col, const ScreenCell& want) const {
    char32_t ch = want.ch == 0 ? U' ' : want.ch;
    if (Char(row, col) != ch) return false;
    int attr = Attr(row, col);
    if (attr < 0) return false;
    return ch == U' ' ? (attr >> 4) == (want.attr >> 4) : attr == want.attr;
  }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  static int Pc(int ansi) { return (ansi & 10) | (ansi & 1) << 2 | (ansi & 4) >> 2; }
  VTermScreenCell Get(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
};
