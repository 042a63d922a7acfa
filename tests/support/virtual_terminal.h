// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A terminal of the xterm kind on paper, for tests that look at what the program sends byte for
// byte: glyphs with their colours and attributes, cursor placement and moves, erasing (in the
// background colour set, as xterm erases), wrapping and scrolling. Its own default colours are given,
// so that two of them with different defaults, fed the same bytes, show whether the picture depends on
// the defaults of the terminal it lands on.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace stavorix::testing {

class VirtualTerminal {
 public:
  struct Cell {
    char32_t glyph = U' ';
    int foreground = 0;  // colour numbers: 0 to 255
    int background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };

  VirtualTerminal(int rows, int columns, int defaultForeground, int defaultBackground);

  void feed(std::string_view bytes);

  const Cell& at(int row, int column) const;  // from 0
  // A row's glyphs as UTF-8, trailing blanks dropped.
  std::string rowText(int row) const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  enum class State { text, escape, escapeSkipOne, csi, string, stringEscape };

  Cell blank() const;
  void put(char32_t glyph);
  void lineFeed();
  std::size_t index(int row, int column) const;
  void erase(int row, int from, int to);
  void eraseInRow(int mode);
  void eraseInScreen(int mode);
  void place(int row, int column);
  void csi(char final);
  void sgr();
  void textByte(unsigned char byte);

  int rows_;
  int columns_;
  int defaultForeground_;
  int defaultBackground_;
  std::vector<Cell> cells_;
  int row_ = 0;
  int column_ = 0;
  bool pendingWrap_ = false;
  Cell pen_;  // the colours and attributes glyphs are drawn in
  State state_ = State::text;
  std::string parameters_;  // of the escape sequence being read
  char32_t utf8_ = 0;
  int utf8Left_ = 0;
  char32_t last_ = U' ';
};

// Whether two cells look the same: a blank shows only its background (its foreground in reverse).
bool looksSame(const VirtualTerminal::Cell& a, const VirtualTerminal::Cell& b);

}  // namespace stavorix::testing
