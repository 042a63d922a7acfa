// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal/terminal_painter.h"

#include <utility>
#include <vector>

#include "host/terminal/terminal_database.h"
#include "platform/cp437.h"

namespace stavorix::platform {
namespace {

constexpr int lastColumn = screenColumns - 1;
constexpr std::uint8_t boldFlag = 1;
constexpr std::uint8_t blinkFlag = 2;
constexpr std::uint8_t reverseFlag = 4;
constexpr std::uint8_t knownFlag = 8;

bool isBlankCode(std::uint8_t code) { return code == ' ' || code == 0; }

}  // namespace

// Whether two cells look the same on the terminal: a blank shows only its background (or, in reverse
// video, its foreground), whatever else its look says.
bool TerminalPainter::looksSame(const PaintCell& a, const PaintCell& b) {
  if (isBlankCode(a.code) && isBlankCode(b.code)) {
    if (a.look.reverse != b.look.reverse) return false;
    if (a.look.reverse) return a.look.foreground == b.look.foreground && a.look.blink == b.look.blink;
    return a.look.background == b.look.background;
  }
  return a.code == b.code && a.look == b.look;
}

TerminalPainter::TerminalPainter(PaintCapabilities capabilities, int colours)
    : caps_(std::move(capabilities)), colours_(colours), lookSequences_(caps_, colours) {
  for (std::string* plain :
       {&caps_.cursorLeft, &caps_.cursorDown, &caps_.cursorUp, &caps_.carriageReturn, &caps_.reset,
        &caps_.bold, &caps_.blink, &caps_.reverse, &caps_.clearToEnd, &caps_.clearScreen})
    *plain = withoutPadding(*plain);
  for (std::size_t code = 0; code < glyphs_.size(); ++code) {
    std::string text;
    appendUtf8(text, cp437ToUnicode(static_cast<std::uint8_t>(code)));
    glyphs_[code][0] = static_cast<char>(text.size());
    text.copy(glyphs_[code].data() + 1, glyphs_[code].size() - 1);
  }
  // The look of every colour the model can hold (foreground with its blink bit, background), worked
  // out once: the painter asks for it for every cell it looks at.
  for (std::size_t i = 0; i < looks_.size(); ++i) {
    const Colour colour{static_cast<std::uint8_t>(i / 8), static_cast<std::uint8_t>(i % 8)};
    looks_[i] = store(PaintCell{' ', codec::terminalLook(colour, colours_)}, false);
  }
  changed_.fill(true);
}

TerminalPainter::Stored TerminalPainter::store(const PaintCell& cell, bool known) {
  const codec::TerminalLook& look = cell.look;
  return Stored{cell.code, static_cast<std::uint8_t>(look.foreground),
                static_cast<std::uint8_t>(look.background),
                static_cast<std::uint8_t>((look.bold ? boldFlag : 0) | (look.blink ? blinkFlag : 0) |
                                          (look.reverse ? reverseFlag : 0) | (known ? knownFlag : 0))};
}

PaintCell TerminalPainter::load(Stored stored) {
  PaintCell cell;
  cell.code = stored.code;
  cell.look.foreground = stored.foreground;
  cell.look.background = stored.background;
  cell.look.bold = (stored.flags & boldFlag) != 0;
  cell.look.blink = (stored.flags & blinkFlag) != 0;
  cell.look.reverse = (stored.flags & reverseFlag) != 0;
  return cell;
}

PaintCell TerminalPainter::wanted(int row, int column) const {
  const Cell& cell = model_->at(row + 1, column + 1);
  const std::size_t index =
      (std::size_t{cell.colour.foreground} & 31U) * 8U + (std::size_t{cell.colour.background} & 7U);
  Stored stored = looks_[index];
  stored.code = cell.code;
  return load(stored);
}

void TerminalPainter::setShown(int row, int column, const PaintCell& cell) {
  terminal_.shown[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = store(cell, true);
}

void TerminalPainter::appendGlyph(std::uint8_t code, std::string& out) const {
  const auto& glyph = glyphs_[code];
  out.append(glyph.data() + 1, static_cast<std::size_t>(glyph[0]));
}

void TerminalPainter::clear(std::string& out) {
  forget();
  codec::TerminalLook black;
  black.foreground = 0;
  setLook(black, out);
  if (caps_.clearScreen.empty()) return;
  out += caps_.clearScreen;
  cleared();
  terminal_.cursorRow = 0;
  terminal_.cursorColumn = 0;
  terminal_.lookKnown = true;
  terminal_.look = black;
}

void TerminalPainter::cleared() {
  forget();
  // Cleared in black on black; where erasing does not fill with the colour set, the terminal's own
  // background shows, and what that is nobody knows.
  if (colours_ != 0 && !caps_.backColourErase) return;
  PaintCell blank;
  blank.look.background = 0;
  for (auto& row : terminal_.shown) row.fill(store(blank, true));
}

void TerminalPainter::forget() {
  for (auto& row : terminal_.shown) row.fill(Stored{});
  changed_.fill(true);
  terminal_.cursorRow = -1;
  terminal_.cursorColumn = -1;
  terminal_.lookKnown = false;
}

void TerminalPainter::markChanged(int row) { changed_[static_cast<std::size_t>(row)] = true; }

bool TerminalPainter::looksShown(int row, int column) const {
  const Stored shown = terminal_.shown[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  return (shown.flags & knownFlag) != 0 && looksSame(load(shown), wanted(row, column));
}

void TerminalPainter::update(const Screen& model, int rows, int cursorRow, int cursorColumn,
                             std::string& out) {
  model_ = &model;
  const std::vector<Piece> pieces = changedPieces(rows);
  // In order, row by row; and, for a few runs, also cheapest first, when that comes out shorter.
  // Weighing every run against every other costs more time than a new screen's bytes are worth.
  constexpr std::size_t weighedPieces = 32;
  if (pieces.size() <= 1 || pieces.size() > weighedPieces) {
    for (const Piece& piece : pieces) draw(piece, out);
  } else {
    const Terminal before = terminal_;
    std::string inOrder;
    for (const Piece& piece : pieces) draw(piece, inOrder);
    const Terminal afterInOrder = terminal_;
    terminal_ = before;
    std::string weighed = drawCheapestFirst(pieces);
    if (weighed.size() < inOrder.size()) {
      out += weighed;
    } else {
      out += inOrder;
      terminal_ = afterInOrder;
    }
  }
  if (cursorRow >= 0) moveTo(cursorRow, cursorColumn, out);
  model_ = nullptr;
}

// The runs of cells in the changed rows that look different from what they should, row by row.
std::vector<TerminalPainter::Piece> TerminalPainter::changedPieces(int rows) {
  // Without a delayed wrap, a glyph in the last cell of the last row would scroll the screen.
  const bool lastCellScrolls = caps_.autoMargin && !caps_.eatNewline;
  std::vector<Piece> pieces;
  for (int row = 0; row < rows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (!changed_[r]) continue;
    changed_[r] = false;
    const int end = lastCellScrolls && row == rows - 1 ? lastColumn : screenColumns;
    for (int column = 0; column < end; ++column) {
      if (looksShown(row, column)) continue;
      if (!pieces.empty() && pieces.back().row == row && pieces.back().to == column) {
        ++pieces.back().to;
      } else {
        pieces.push_back(Piece{row, column, column + 1});
      }
    }
  }
  return pieces;
}

// Draws every piece, each time the one that is cheapest to start from where the last left the
// cursor and the look: the runs in one colour together, the nearest next.
std::string TerminalPainter::drawCheapestFirst(const std::vector<Piece>& pieces) {
  std::string out;
  std::vector<bool> drawn(pieces.size(), false);
  for (std::size_t left = pieces.size(); left > 0; --left) {
    std::size_t next = pieces.size();
    std::size_t cheapest = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (drawn[i]) continue;
      const std::size_t cost = startCost(pieces[i]);
      if (next == pieces.size() || cost < cheapest) {
        cheapest = cost;
        next = i;
      }
    }
    drawn[next] = true;
    draw(pieces[next], out);
  }
  return out;
}

// What starting `piece` costs from here: the cursor move and the change of look for its first cell
// (nothing for a piece an erase has drawn already).
std::size_t TerminalPainter::startCost(const Piece& piece) const {
  for (int column = piece.from; column < piece.to; ++column) {
    if (looksShown(piece.row, column)) continue;
    return path(piece.row, column).size() + lookChange(lookFor(wanted(piece.row, column))).size();
  }
  return 0;
}

void TerminalPainter::draw(const Piece& piece, std::string& out) {
  for (int column = piece.from; column < piece.to; ++column) {
    if (looksShown(piece.row, column)) continue;
    const PaintCell cell = wanted(piece.row, column);
    if (eraseRest(piece.row, column, cell, out)) break;
    put(piece.row, column, cell, out);
  }
}

// The look to draw `cell` in: a blank shows only its background (or, in reverse video, its
// foreground), so it takes the look set with only what shows changed.
codec::TerminalLook TerminalPainter::lookFor(const PaintCell& cell) const {
  if (!isBlankCode(cell.code) || !terminal_.lookKnown) return cell.look;
  if (looksSame(PaintCell{cell.code, terminal_.look}, cell)) return terminal_.look;
  if (cell.look.reverse || terminal_.look.reverse) return cell.look;
  codec::TerminalLook look = terminal_.look;
  look.background = cell.look.background;
  return look;
}

// The rest of the row blank in one background: erased in one go, where erasing fills with the
// background set (or there are no colours) and that saves bytes. False when it does not.
bool TerminalPainter::eraseRest(int row, int column, const PaintCell& cell, std::string& out) {
  if (!isBlankCode(cell.code) || cell.look.reverse || caps_.clearToEnd.empty() ||
      (!caps_.backColourErase && colours_ != 0)) {
    return false;
  }
  std::size_t differing = 0;
  for (int c = column; c < screenColumns; ++c) {
    if (!looksSame(wanted(row, c), cell)) return false;
    if (!looksShown(row, c)) ++differing;
  }
  if (differing <= caps_.clearToEnd.size()) return false;
  moveTo(row, column, out);
  setLook(lookFor(cell), out);
  out += caps_.clearToEnd;
  for (int c = column; c < screenColumns; ++c) setShown(row, c, PaintCell{' ', terminal_.look});
  return true;
}

void TerminalPainter::put(int row, int column, const PaintCell& cell, std::string& out) {
  moveTo(row, column, out);
  setLook(lookFor(cell), out);
  PaintCell drawn = cell;
  drawn.look = terminal_.look;
  appendGlyph(cell.code, out);
  setShown(row, column, drawn);
  // After the last column the cursor waits to wrap; where it is then differs between terminals.
  terminal_.cursorColumn = column == lastColumn ? -1 : column + 1;
  if (terminal_.cursorColumn < 0) terminal_.cursorRow = -1;
}

std::string TerminalPainter::lookChange(const codec::TerminalLook& look) const {
  return lookSequences_.change(terminal_.lookKnown ? &terminal_.look : nullptr, look);
}

void TerminalPainter::setLook(const codec::TerminalLook& look, std::string& out) {
  out += lookChange(look);
  terminal_.look = look;
  terminal_.lookKnown = true;
}

void TerminalPainter::plainLook(std::string& out) {
  out += caps_.reset;
  terminal_.lookKnown = false;
}

}  // namespace stavorix::platform
