// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_painter.h"

#include <utility>

#include "platform/cp437.h"

// Last: the terminal database's header names its capabilities as macros.
#include <curses.h>
#include <term.h>

namespace stavorix::platform {
namespace {

constexpr int lastColumn = screenColumns - 1;
constexpr std::size_t shortestAddress = 4;  // below the shortest cursor address there is
constexpr std::uint8_t boldFlag = 1;
constexpr std::uint8_t blinkFlag = 2;
constexpr std::uint8_t reverseFlag = 4;
constexpr std::uint8_t knownFlag = 8;

bool isBlankCode(std::uint8_t code) { return code == ' ' || code == 0; }

// Whether two cells look the same on the terminal: a blank shows only its background (or, in reverse
// video, its foreground), whatever else its look says.
bool looksSame(const PaintCell& a, const PaintCell& b) {
  if (isBlankCode(a.code) && isBlankCode(b.code)) {
    if (a.look.reverse != b.look.reverse) return false;
    if (a.look.reverse) return a.look.foreground == b.look.foreground && a.look.blink == b.look.blink;
    return a.look.background == b.look.background;
  }
  return a.code == b.code && a.look == b.look;
}

// A capability without its padding ("$<5>", "$<2*/>"): delays for terminals that needed them, which
// a terminal of today takes as text.
std::string withoutPadding(std::string text) {
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos || text.find_first_not_of("0123456789.*/", at + 2) != end || end == at + 2) {
      at += 2;
      continue;
    }
    text.erase(at, end + 1 - at);
  }
  return text;
}

std::string expand(const std::string& capability, int first) {
  if (capability.empty()) return {};
  const char* text = tiparm(capability.c_str(), first);
  return text != nullptr ? withoutPadding(text) : std::string();
}

std::string expand(const std::string& capability, int first, int second) {
  if (capability.empty()) return {};
  const char* text = tiparm(capability.c_str(), first, second);
  return text != nullptr ? withoutPadding(text) : std::string();
}

}  // namespace

TerminalPainter::TerminalPainter(PaintCapabilities capabilities, int colours)
    : caps_(std::move(capabilities)), colours_(colours) {
  for (std::string* plain : {&caps_.cursorLeft, &caps_.cursorDown, &caps_.cursorUp, &caps_.carriageReturn,
                             &caps_.reset, &caps_.bold, &caps_.blink, &caps_.reverse, &caps_.clearToEnd})
    *plain = withoutPadding(*plain);
  for (std::size_t code = 0; code < glyphs_.size(); ++code) {
    std::string text;
    appendUtf8(text, cp437ToUnicode(static_cast<std::uint8_t>(code)));
    glyphs_[code][0] = static_cast<char>(text.size());
    text.copy(glyphs_[code].data() + 1, glyphs_[code].size() - 1);
  }
  // The colour sequences, expanded once.
  const auto number = [this](int colour) {
    return caps_.pcColourOrder ? (ansiColour(colour & 7) | (colour & 8)) : colour;
  };
  for (std::size_t colour = 0; colour < foregrounds_.size(); ++colour)
    foregrounds_[colour] = expand(caps_.foreground, number(static_cast<int>(colour)));
  for (std::size_t colour = 0; colour < backgrounds_.size(); ++colour)
    backgrounds_[colour] = expand(caps_.background, number(static_cast<int>(colour)));
  // The look of every colour the model can hold (foreground with its blink bit, background), worked
  // out once: the painter asks for it for every cell it looks at.
  for (std::size_t i = 0; i < looks_.size(); ++i) {
    const Colour colour{static_cast<std::uint8_t>(i / 8), static_cast<std::uint8_t>(i % 8)};
    looks_[i] = store(PaintCell{' ', terminalLook(colour, colours_)}, false);
  }
  changed_.fill(true);
}

TerminalPainter::Stored TerminalPainter::store(const PaintCell& cell, bool known) {
  const TerminalLook& look = cell.look;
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
  shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = store(cell, true);
}

void TerminalPainter::appendGlyph(std::uint8_t code, std::string& out) const {
  const auto& glyph = glyphs_[code];
  out.append(glyph.data() + 1, static_cast<std::size_t>(glyph[0]));
}

void TerminalPainter::cleared() {
  forget();
  // Curses clears in colour pair 0, black on black; where erasing does not fill with the colour set,
  // the terminal's own background shows, and what that is nobody knows.
  if (colours_ != 0 && !caps_.backColourErase) return;
  PaintCell blank;
  blank.look.background = 0;
  for (auto& row : shown_) row.fill(store(blank, true));
}

void TerminalPainter::forget() {
  for (auto& row : shown_) row.fill(Stored{});
  changed_.fill(true);
  cursorRow_ = -1;
  cursorColumn_ = -1;
  lookKnown_ = false;
}

void TerminalPainter::markChanged(int row) { changed_[static_cast<std::size_t>(row)] = true; }

bool TerminalPainter::looksShown(int row, int column) const {
  const Stored shown = shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  return (shown.flags & knownFlag) != 0 && looksSame(load(shown), wanted(row, column));
}

void TerminalPainter::update(const Screen& model, int rows, int cursorRow, int cursorColumn,
                             std::string& out) {
  model_ = &model;
  // Without a delayed wrap, a glyph in the last cell of the last row would scroll the screen.
  const bool lastCellScrolls = caps_.autoMargin && !caps_.eatNewline;
  for (int row = 0; row < rows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (!changed_[r]) continue;
    changed_[r] = false;
    for (int column = 0; column < screenColumns; ++column) {
      if (lastCellScrolls && row == rows - 1 && column == lastColumn) continue;
      if (looksShown(row, column)) continue;
      const PaintCell cell = wanted(row, column);
      if (eraseRest(row, column, cell, out)) break;
      put(row, column, cell, out);
    }
  }
  if (cursorRow >= 0) moveTo(cursorRow, cursorColumn, out);
  model_ = nullptr;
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
  PaintCell blank = cell;
  if (lookKnown_ && looksSame(PaintCell{' ', look_}, cell)) blank.look = look_;
  setLook(blank.look, out);
  out += caps_.clearToEnd;
  for (int c = column; c < screenColumns; ++c) setShown(row, c, PaintCell{' ', look_});
  return true;
}

void TerminalPainter::put(int row, int column, const PaintCell& cell, std::string& out) {
  moveTo(row, column, out);
  PaintCell drawn = cell;
  // A blank needs only its background: it is drawn in the look set when that shows it the same.
  if (!(isBlankCode(cell.code) && lookKnown_ && looksSame(PaintCell{cell.code, look_}, cell))) {
    setLook(cell.look, out);
  }
  drawn.look = look_;
  appendGlyph(cell.code, out);
  setShown(row, column, drawn);
  // After the last column the cursor waits to wrap; where it is then differs between terminals.
  cursorColumn_ = column == lastColumn ? -1 : column + 1;
  if (cursorColumn_ < 0) cursorRow_ = -1;
}

// The shortest way from column `from` to `to` on row `row`, the cursor being on that row; `limit`
// when none is shorter than it.
std::string TerminalPainter::across(int row, int from, int to, const std::string& limit) const {
  std::string best = limit;
  const auto take = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (from == to) return {};
  if (std::string absolute = expand(caps_.columnAddress, to); !absolute.empty()) take(std::move(absolute));
  if (to < from && !caps_.cursorLeft.empty() &&
      static_cast<std::size_t>(from - to) * caps_.cursorLeft.size() < best.size()) {
    std::string back;
    for (int c = to; c < from; ++c) back += caps_.cursorLeft;
    take(std::move(back));
  }
  // Forward over cells that show what they should in the look set: their glyphs again; from the
  // start of the row after a carriage return when that is nearer.
  const auto again = [&](int start, std::string lead) {
    if (!lookKnown_) return;
    for (int c = start; c < to && lead.size() < best.size(); ++c) {
      const PaintCell shown = load(shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)]);
      if (!looksShown(row, c) || !looksSame(PaintCell{shown.code, look_}, shown)) return;
      appendGlyph(shown.code, lead);
    }
    take(std::move(lead));
  };
  if (to > from) again(from, {});
  if (!caps_.carriageReturn.empty() && to < from) again(0, caps_.carriageReturn);
  return best;
}

// The shortest way from the cursor's row to `row`, in the same column; empty when none is shorter
// than `limit` bytes.
std::string TerminalPainter::upOrDown(int row, std::size_t limit) const {
  const std::string& step = row > cursorRow_ ? caps_.cursorDown : caps_.cursorUp;
  const auto steps = static_cast<std::size_t>(row > cursorRow_ ? row - cursorRow_ : cursorRow_ - row);
  std::string best;
  if (!step.empty() && steps * step.size() < limit) {
    for (std::size_t i = 0; i < steps; ++i) best += step;
  }
  std::string absolute = expand(caps_.rowAddress, row);
  if (!absolute.empty() && absolute.size() < limit && (best.empty() || absolute.size() < best.size()))
    best = std::move(absolute);
  return best;
}

void TerminalPainter::moveTo(int row, int column, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  // A step or two along the row is shorter than any cursor address ("\e[1;1H"): cheap to find first.
  if (row == cursorRow_ && cursorColumn_ >= 0) {
    std::string near = across(row, cursorColumn_, column, std::string(shortestAddress, ' '));
    if (near.size() < shortestAddress) {
      out += near;
      cursorColumn_ = column;
      return;
    }
  }
  std::string best = expand(caps_.cursorAddress, row, column);
  if (cursorRow_ >= 0 && cursorColumn_ >= 0) {
    // Up or down by steps or to the row, then along it.
    const std::string down = row == cursorRow_ ? std::string() : upOrDown(row, best.size());
    if (row == cursorRow_ || !down.empty()) {
      std::string path = down + across(row, cursorColumn_, column, best);
      if (path.size() < best.size()) best = std::move(path);
    }
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalPainter::setLook(const TerminalLook& look, std::string& out) {
  if (lookKnown_ && look_ == look) return;
  TerminalLook now = look_;
  bool coloursKnown = lookKnown_;
  if (!lookKnown_ || (now.bold && !look.bold) || (now.blink && !look.blink) ||
      (now.reverse && !look.reverse)) {
    // Only a reset turns an attribute off everywhere; it takes the colours with it.
    out += caps_.reset;
    now = TerminalLook{};
    now.bold = now.blink = now.reverse = false;
    coloursKnown = false;
  }
  if (look.bold && !now.bold) out += caps_.bold;
  if (look.blink && !now.blink) out += caps_.blink;
  if (look.reverse && !now.reverse) out += caps_.reverse;
  if (colours_ != 0) {
    if (!coloursKnown || now.foreground != look.foreground)
      out += foregrounds_[static_cast<std::size_t>(look.foreground & 15)];
    if (!coloursKnown || now.background != look.background)
      out += backgrounds_[static_cast<std::size_t>(look.background & 7)];
  }
  look_ = look;
  lookKnown_ = true;
}

void TerminalPainter::plainLook(std::string& out) {
  out += caps_.reset;
  lookKnown_ = false;
}

}  // namespace stavorix::platform
