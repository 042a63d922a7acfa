// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace stavorix::platform {

// Models a text screen as a flat array of cells that printing fills from a cursor. Writing a cell
// also stamps its row with a new generation, and clearing or scrolling stamps them all. The wrap
// after column 80 is put off: the column rests at 81 until another character, a line end or a tab
// settles it, which write(), lineEnd(), tab() and eraseTo() all rely on.
Screen::Screen() { clear(); }

void Screen::clear() {
  cells_.fill(Cell{' ', colour_});
  row_ = 1;
  column_ = 1;
  touchAllRows();
}

void Screen::locate(int row, int column) {
  row_ = std::clamp(row, 1, screenRows);
  column_ = std::clamp(column, 1, screenColumns);
}

void Screen::scrollUp() {
  std::copy(cells_.begin() + screenColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - screenColumns, cells_.end(), Cell{' ', colour_});
  row_ = screenRows;
  touchAllRows();
}

void Screen::lineEnd() {
  column_ = 1;
  if (row_ == screenRows) {
    // The screens never print past row 25; if something does, the screen scrolls like a terminal's
    // rather than writing outside the model.
    scrollUp();
  } else {
    ++row_;
  }
}

void Screen::writeCharacter(std::uint8_t code) {
  if (column_ > screenColumns) lineEnd();
  cells_[index(row_, column_)] = Cell{code, colour_};
  ++column_;
  // Stamped last, because the wrap above may have changed row_.
  touchRow(row_);
}

void Screen::write(std::string_view cp437) {
  for (char c : cp437) writeCharacter(static_cast<std::uint8_t>(c));
}

void Screen::tab(int column) {
  column = std::clamp(column, 1, screenColumns);
  // From column 20, tab(10) moves to the next row and blanks columns 1 to 9. A pending wrap (81)
  // is past every column, so it too moves down one row.
  if (column_ > column) {
    lineEnd();
  }
  while (column_ < column) writeCharacter(' ');
}

void Screen::eraseTo(Position from) {
  row_ = std::clamp(from.row, 1, screenRows);
  column_ = std::clamp(from.column, 1, screenColumns + 1);
  // The character went into the next row's first cell when its wrap was pending.
  const bool wrapped = column_ > screenColumns;
  // With from = {5, 81} the cell blanked is row 6, column 1, while the cursor stays at row 5,
  // column 81, so a line end then goes to row 6 and not 7.
  const int row = wrapped ? std::min(row_ + 1, screenRows) : row_;
  cells_[index(row, wrapped ? 1 : column_)] = Cell{' ', colour_};
  touchRow(row);
}

std::string Screen::rowText(int row) const {
  std::string out;
  for (int column = 1; column <= screenColumns; ++column) {
    appendUtf8(out, cp437ToUnicode(at(row, column).code));
  }
  return out;
}

namespace {
bool isBlank(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }
}  // namespace

std::string Screen::toString() const {
  std::string out;
  for (int row = 1; row <= screenRows; ++row) {
    int last = screenColumns;
    while (last > 0 && isBlank(at(row, last).code)) --last;
    for (int column = 1; column <= last; ++column) appendUtf8(out, cp437ToUnicode(at(row, column).code));
    if (row < screenRows) out += '\n';
  }
  return out;
}

std::string Screen::colourMap() const {
  static constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuv";
  std::string out;
  for (int row = 1; row <= screenRows; ++row) {
    std::string line;
    for (int column = 1; column <= screenColumns; ++column) {
      const Cell& cell = at(row, column);
      line += isBlank(cell.code) ? ' ' : digits[cell.colour.foreground & 31];
    }
    // On an all-blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    if (row < screenRows) out += '\n';
  }
  return out;
}

}  // namespace stavorix::platform
