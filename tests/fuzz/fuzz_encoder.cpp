// Random screen images through the terminal output encoder, libvterm reading its bytes back:
// after every full send the terminal must show the image, cell by cell, whatever was drawn,
// scrolled, sent in parts or forgotten before.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layer/cp437.h"
#include "layer/posix/terminal_encode.h"
#include "vterm_screen.h"

namespace {

// Reads the input a byte at a time; zeros once it is used up.
struct Bytes {
  const uint8_t* data;
  size_t size;
  int Next() { return size ? (--size, *data++) : 0; }
  int Below(int n) { return Next() % n; }
  bool Done() const { return size == 0; }
};

constexpr char32_t kWide[] = {U'\u6f22', U'\u5b57', U'\u65e5'};

struct Image {
  int rows, cols;
  std::vector<ScreenCell> cell;
  Image(int r, int c) : rows(r), cols(c), cell(size_t(r) * size_t(c), ScreenCell{' ', 0x07, 0}) {}
  ScreenCell& At(int row, int col) { return cell[size_t(row) * size_t(cols) + size_t(col)]; }
  // A cell written over half of a double-width character leaves the other half a blank, as the
  // layer's drawing does.
  void Cut(int row, int col) {
    ScreenCell& c = At(row, col);
    if ((c.flags & kWideTail) && col > 0) At(row, col - 1) = ScreenCell{' ', c.attr, 0};
    if ((c.flags & kWideLead) && col + 1 < cols) At(row, col + 1) = ScreenCell{' ', c.attr, 0};
  }
  void Put(int row, int col, ScreenCell c) {
    Cut(row, col);
    At(row, col) = c;
  }
};

uint8_t Attribute(Bytes& in, bool brightBackgrounds) {
  uint8_t attr = uint8_t(in.Next());
  return brightBackgrounds ? attr : uint8_t(attr & 0x7F);
}

// A run of cells: letters, CP437 glyphs, blanks, or double-width characters.
void Draw(Image& image, Bytes& in, bool brightBackgrounds) {
  int row = in.Below(image.rows), col = in.Below(image.cols), length = 1 + in.Below(24);
  uint8_t attr = Attribute(in, brightBackgrounds);
  int kind = in.Below(4);
  for (int i = 0; i < length && col < image.cols; ++i) {
    if (kind == 3) {
      if (col + 1 >= image.cols) break;
      image.Put(row, col, ScreenCell{kWide[in.Below(3)], attr, kWideLead});
      image.Put(row, col + 1, ScreenCell{0, attr, kWideTail});
      col += 2;
      continue;
    }
    char32_t ch = kind == 0   ? char32_t('!' + in.Below(94))
                  : kind == 1 ? char32_t(kCp437ToUnicode[1 + in.Below(255)])
                              : U' ';
    image.Put(row, col++, ScreenCell{ch, attr, 0});
  }
}

// Rows top to bottom move by `by` (up when positive); the rows that come in are blank.
void Scroll(Image& image, Bytes& in) {
  int top = in.Below(image.rows), bottom = top + in.Below(image.rows - top);
  int height = bottom - top + 1, by = in.Below(2 * height + 1) - height;
  std::vector<ScreenCell> band(image.cell.begin() + ptrdiff_t(top) * image.cols,
                               image.cell.begin() + ptrdiff_t(bottom + 1) * image.cols);
  for (int r = 0; r < height; ++r) {
    int from = r + by;
    for (int c = 0; c < image.cols; ++c)
      image.At(top + r, c) = from >= 0 && from < height ? band[size_t(from * image.cols + c)]
                                                        : ScreenCell{' ', 0x07, 0};
  }
}

void Send(TermShadow& shadow, const TermCaps& caps, Image& image, VtermScreen& shown, int top,
          int left, int width, int height) {
  std::string out;
  RenderRect(&shadow, caps, top, left, width, height, &image.At(top, left), image.cols, &out);
  shown.Feed(out);
}

void CheckShowsAll(Image& image, const VtermScreen& shown) {
  for (int r = 0; r < image.rows; ++r)
    for (int c = 0; c < image.cols; ++c) {
      const ScreenCell& want = image.At(r, c);
      if (want.flags & kWideTail) continue;  // shown by its lead
      if (!shown.Shows(r, c, want)) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Bytes in{data, size};
  // The first byte picks the terminal: its size, 16 or 8 colours (and which reset), left and
  // right margins, whether erased cells take the background (bce), whether a wrap pends (xenl).
  const int setup = in.Next();
  static const int kSizes[][2] = {{8, 20}, {5, 12}, {25, 80}, {12, 40}};
  const int rows = kSizes[setup & 3][0], cols = kSizes[setup & 3][1];
  TermCaps caps{};
  caps.utf8 = true;
  SetXtermCaps(&caps);
  const bool brightBackgrounds = !(setup & 4);
  if (!brightBackgrounds) {
    caps.colours = 8;
    // xterm's entry chooses the character set again in its reset.
    strcpy(caps.reset, setup & 64 ? "\x1b(B\x1b[m" : "\x1b[m");
  }
  caps.leftRightMargins = setup & 8;
  if (setup & 16) caps.eraseChars[0] = caps.eraseToEnd[0] = 0;
  caps.wrapPends = !(setup & 32);

  Image image(rows, cols);
  VtermScreen shown(rows, cols);
  TermShadow shadow;
  ShadowInit(&shadow, rows, cols);
  shadow.cursorVisible = false;
  Send(shadow, caps, image, shown, 0, 0, cols, rows);
  CheckShowsAll(image, shown);
  while (!in.Done()) {
    switch (in.Below(6)) {
      case 0:
      case 1:
        Draw(image, in, brightBackgrounds);
        break;
      case 2:
        Scroll(image, in);
        break;
      case 3: {  // part of the screen only
        int top = in.Below(rows), left = in.Below(cols);
        int height = 1 + in.Below(rows - top), width = 1 + in.Below(cols - left);
        Send(shadow, caps, image, shown, top, left, width, height);
        break;
      }
      case 4:  // whole rows, as a page that scrolled is sent
      {
        int top = in.Below(rows), height = 1 + in.Below(rows - top);
        Send(shadow, caps, image, shown, top, 0, cols, height);
        break;
      }
      default:
        if (in.Below(4) == 0) ShadowForget(&shadow);  // the terminal's contents are not known
        Send(shadow, caps, image, shown, 0, 0, cols, rows);
        CheckShowsAll(image, shown);
    }
  }
  Send(shadow, caps, image, shown, 0, 0, cols, rows);
  CheckShowsAll(image, shown);
  return 0;
}
