// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 80x25 text screen as a model: CP437 cells with colours, a cursor and a current colour. Screens
// print into it; the terminal backend draws it; tests read it back.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace stavorix::platform {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// A colour pair: foreground 0 to 15 of the PC palette, plus 16 for blinking; background 0 to 7.
struct Colour {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Cell {
  std::uint8_t code = ' ';  // CP437
  Colour colour;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  Screen();

  // All cells blank in the current colour; cursor to row 1, column 1.
  void clear();
  void setColour(Colour colour) { colour_ = colour; }
  Colour colour() const { return colour_; }
  // Rows 1 to 25, columns 1 to 80; values outside are brought to the nearest edge.
  void locate(int row, int column);
  int cursorRow() const { return row_; }
  // The column where the next character goes: 1 to 80.
  int cursorColumn() const { return column_ > screenColumns ? screenColumns : column_; }

  // Writes CP437 bytes at the cursor in the current colour. Text past column 80 goes on in column 1 of
  // the next row.
  void write(std::string_view cp437);
  void writeCharacter(std::uint8_t code);
  // Moves to column 1 of the next row.
  void lineEnd();
  // Writes blanks up to the given column; from a column past it, goes to that column of the next row.
  void tab(int column);
  // Where the next character goes, a pending wrap past column 80 included. Line editing keeps the
  // position each typed character was written from, so that Backspace can return to exactly that
  // state: the cell is blanked and a later line end moves on from there as if the character had
  // never been typed.
  struct Position {
    int row;
    int column;  // 81: the wrap is pending
  };
  Position position() const { return {row_, column_}; }
  void eraseTo(Position from);

  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  void set(int row, int column, Cell cell) {
    cells_[index(row, column)] = cell;
    touchRow(row);
  }

  // The terminal shows its cursor only while a line is typed.
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool cursorVisible() const { return cursorVisible_; }

  // Counts every change to the cells, so a backend can tell cheaply whether anything is new.
  std::uint64_t generation() const { return generation_; }
  // The generation of the last change to a row (1 to 25), so that a backend hands on only the rows
  // that were written since it last drew.
  std::uint64_t rowGeneration(int row) const { return rowGenerations_[static_cast<std::size_t>(row - 1)]; }

  // For tests: the 25 rows as UTF-8, trailing blanks of each row dropped, rows joined by "\n".
  std::string toString() const;
  // One row as UTF-8, all 80 columns.
  std::string rowText(int row) const;
  // For tests: the foreground colour of each non-blank cell as one character ('0'-'9', 'a'-'v' for
  // 10 to 31), blanks as ' ', trailing blanks dropped, rows joined by "\n".
  std::string colourMap() const;

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(screenColumns) +
           static_cast<std::size_t>(column - 1);
  }
  // Moves every row up by one and blanks row 25; the cursor stays on row 25.
  void scrollUp();
  void touchRow(int row) { rowGenerations_[static_cast<std::size_t>(row - 1)] = ++generation_; }
  void touchAllRows() {
    ++generation_;
    rowGenerations_.fill(generation_);
  }

  std::array<Cell, std::size_t{screenRows} * std::size_t{screenColumns}> cells_{};
  Colour colour_{};
  int row_ = 1;
  // 81 means the last character went into column 80: the next character wraps first, and a line end
  // only moves to the next row once.
  int column_ = 1;
  std::uint64_t generation_ = 0;
  std::array<std::uint64_t, screenRows> rowGenerations_{};
  bool cursorVisible_ = false;
};

}  // namespace stavorix::platform
