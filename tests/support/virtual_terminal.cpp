// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/virtual_terminal.h"

#include <algorithm>
#include <cstdlib>

namespace stavorix::testing {
namespace {

// Plays terminal output onto a grid of cells. Bytes enter through feed, whose state machine
// separates plain text from escape sequences; text ends up in put, and finished control sequences
// go to csi, which moves the cursor, erases or changes the pen. The pen, the cursor and the
// pending wrap are shared by these paths, so the order of the bytes decides the picture. Tests
// then read the cells back singly or as UTF-8 rows.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::vector<int> numbersOf(const std::string& parameters) {
  std::vector<int> numbers;
  std::string field;
  // The added semicolon closes the last field. An empty field counts as 0, so "1;;5" gives 1, 0, 5
  // and an empty string gives a single 0.
  for (const char c : parameters + ";") {
    if (c == ';' || c == ':') {
      numbers.push_back(field.empty() ? 0 : static_cast<int>(std::strtol(field.c_str(), nullptr, 10)));
      field.clear();
    } else {
      field += c;
    }
  }
  return numbers;
}

}  // namespace

bool looksSame(const VirtualTerminal::Cell& a, const VirtualTerminal::Cell& b) {
  if (a.glyph == U' ' && b.glyph == U' ') {
    // Bold and blink are ignored between two blanks, but a difference in reverse counts even where
    // the colours shown would match.
    if (a.reverse != b.reverse) return false;
    return a.reverse ? a.foreground == b.foreground : a.background == b.background;
  }
  return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background &&
         a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse;
}

VirtualTerminal::VirtualTerminal(int rows, int columns, int defaultForeground, int defaultBackground)
    : rows_(rows),
      columns_(columns),
      defaultForeground_(defaultForeground),
      defaultBackground_(defaultBackground) {
  pen_.foreground = defaultForeground_;
  pen_.background = defaultBackground_;
  // The pen must have its background by now, since blank() takes the colour from it.
  cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), blank());
}

std::size_t VirtualTerminal::index(int row, int column) const {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
         static_cast<std::size_t>(column);
}

const VirtualTerminal::Cell& VirtualTerminal::at(int row, int column) const {
  return cells_[index(row, column)];
}

std::string VirtualTerminal::rowText(int row) const {
  std::string out;
  for (int c = 0; c < columns_; ++c) appendUtf8(out, at(row, c).glyph);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// What erasing leaves: a blank in the background colour set.
VirtualTerminal::Cell VirtualTerminal::blank() const {
  Cell cell;
  cell.foreground = defaultForeground_;
  cell.background = pen_.background;
  return cell;
}

void VirtualTerminal::put(char32_t glyph) {
  // The wrap waits for the next glyph: filling the last column leaves the cursor there, so a full
  // bottom row does not scroll until something more is printed.
  if (pendingWrap_) {
    pendingWrap_ = false;
    column_ = 0;
    lineFeed();
  }
  Cell cell = pen_;
  cell.glyph = glyph;
  cells_[index(row_, column_)] = cell;
  last_ = glyph;
  if (column_ == columns_ - 1) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

void VirtualTerminal::lineFeed() {
  if (row_ < rows_ - 1) {
    ++row_;
    return;
  }
  // At the bottom the top row goes and a blank one joins the end. The grid keeps its size, so
  // index() stays valid, and the cursor row does not change.
  cells_.erase(cells_.begin(), cells_.begin() + columns_);
  cells_.insert(cells_.end(), static_cast<std::size_t>(columns_), blank());
}

void VirtualTerminal::erase(int row, int from, int to) {
  // The range excludes `to` and is clipped to the row, so a large count cannot spill into the next
  // one.
  for (int c = std::max(from, 0); c < std::min(to, columns_); ++c) cells_[index(row, c)] = blank();
}

// EL: 0 from the cursor on, 1 up to it, 2 all of the row.
void VirtualTerminal::eraseInRow(int mode) {
  if (mode == 0) erase(row_, column_, columns_);
  if (mode == 1) erase(row_, 0, column_ + 1);
  if (mode == 2) erase(row_, 0, columns_);
}

// ED: 0 from the cursor on, 1 up to it, 2 all of the screen.
void VirtualTerminal::eraseInScreen(int mode) {
  if (mode == 0) {
    erase(row_, column_, columns_);
    for (int r = row_ + 1; r < rows_; ++r) erase(r, 0, columns_);
  } else if (mode == 1) {
    for (int r = 0; r < row_; ++r) erase(r, 0, columns_);
    erase(row_, 0, column_ + 1);
  } else {
    for (int r = 0; r < rows_; ++r) erase(r, 0, columns_);
  }
}

void VirtualTerminal::place(int row, int column) {
  row_ = std::clamp(row, 0, rows_ - 1);
  column_ = std::clamp(column, 0, columns_ - 1);
  // Any explicit placement cancels a waiting wrap, even one that leaves the cursor where it was.
  pendingWrap_ = false;
}

void VirtualTerminal::sgr() {
  const std::vector<int> n = numbersOf(parameters_);
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int p = n[i];
    if (p == 0) {
      pen_ = Cell{};
      pen_.foreground = defaultForeground_;
      pen_.background = defaultBackground_;
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 22) {
      pen_.bold = false;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = p - 30;
    } else if (p == 39) {
      pen_.foreground = defaultForeground_;
    } else if (p >= 40 && p <= 47) {
      pen_.background = p - 40;
    } else if (p == 49) {
      pen_.background = defaultBackground_;
    } else if (p >= 90 && p <= 97) {
      pen_.foreground = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen_.background = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5) {
      (p == 38 ? pen_.foreground : pen_.background) = n[i + 2];
      // Steps over the 5 and the colour number, which would otherwise be read as attributes: in
      // "38;5;7" they would turn on blink and reverse.
      i += 2;
    }
  }
}

void VirtualTerminal::csi(char final) {
  if (!parameters_.empty() && parameters_[0] == '?') {
    // The alternate screen starts blank; other modes change no cell.
    if ((final == 'h' || final == 'l') && parameters_.find("1049") != std::string::npos) {
      // Entering and leaving both clear the grid, in the pen's background; the cursor stays put.
      cells_.assign(cells_.size(), blank());
    }
    return;
  }
  const std::vector<int> numbers = numbersOf(parameters_);
  const int first = numbers.empty() ? 0 : numbers[0];
  // A missing or zero count means 1 for moves and repeats. Erasing uses `first` instead, because 0
  // is a mode of its own there.
  const int n = std::max(first, 1);
  switch (final) {
    case 'H':
    // Positions arrive counted from 1: "5;10H" goes to row 4, column 9, and a bare "H" to the top
    // left.
    case 'f': place(n - 1, (numbers.size() > 1 ? std::max(numbers[1], 1) : 1) - 1); break;
    case 'A': place(row_ - n, column_); break;
    case 'B': place(row_ + n, column_); break;
    case 'C': place(row_, column_ + n); break;
    case 'D': place(row_, column_ - n); break;
    case 'G':
    case '`': place(row_, n - 1); break;
    case 'd': place(n - 1, column_); break;
    case 'X': erase(row_, column_, column_ + n); break;
    case 'b':
      // Repeating through put() lets the copies wrap and scroll like typed glyphs.
      for (int i = 0; i < n; ++i) put(last_);
      break;
    case 'm': sgr(); break;
    case 'K': eraseInRow(first); break;
    case 'J': eraseInScreen(first); break;
    default: break;  // scrolling regions, window reports and the rest change no cell here
  }
}

void VirtualTerminal::textByte(unsigned char byte) {
  if (utf8Left_ > 0 && (byte & 0xC0) == 0x80) {
    // Each continuation byte adds six bits: E2 95 90 starts as 2, becomes 0x95, then 0x2550, and
    // only then is drawn.
    utf8_ = (utf8_ << 6) | (byte & 0x3F);
    if (--utf8Left_ == 0) put(utf8_);
    return;
  }
  // Any other byte abandons an unfinished character and is handled afresh.
  utf8Left_ = 0;
  if (byte >= 0xC0) {
    utf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    // The mask strips the length marker: with two bytes to follow it is 0x0F.
    utf8_ = byte & (0x3F >> utf8Left_);
    return;
  }
  switch (byte) {
    case 0x1B: state_ = State::escape; return;
    case '\r': place(row_, 0); return;
    case '\n':
      // The column is kept. A wrap left waiting would move down a second row at the next glyph.
      pendingWrap_ = false;
      lineFeed();
      return;
    case '\b': place(row_, column_ - 1); return;
    default: break;
  }
  if (byte >= 0x20 && byte < 0x7F) put(byte);
}

// State, parameters and partial characters outlive the call, so output may be split at any byte.
void VirtualTerminal::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::text: textByte(byte); break;
      case State::escape:
        parameters_.clear();
        if (byte == '[') {
          state_ = State::csi;
        } else if (byte == ']' || byte == 'P') {
          state_ = State::string;
        } else if (byte == '(' || byte == ')') {
          state_ = State::escapeSkipOne;
        } else {
          state_ = State::text;  // ESC 7, ESC 8, ESC =, ESC >: no cell changes
        }
        break;
      case State::escapeSkipOne: state_ = State::text; break;
      case State::csi:
        // A byte in this range ends the sequence; those before it collect as parameters.
        if (byte >= 0x40 && byte <= 0x7E) {
          csi(static_cast<char>(byte));
          state_ = State::text;
        } else {
          parameters_ += static_cast<char>(byte);
        }
        break;
      case State::string:
        // A string's content is dropped until BEL, or until ESC and the one byte after it.
        if (byte == 0x07) state_ = State::text;
        if (byte == 0x1B) state_ = State::stringEscape;
        break;
      case State::stringEscape: state_ = State::text; break;
    }
  }
}

}  // namespace stavorix::testing
