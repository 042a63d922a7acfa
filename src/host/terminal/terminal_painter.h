// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the terminal is sent to show the screen model: only the cells that differ from what it shows,
// each in its colours, with the colours and attributes last set kept from one update to the next, so
// that a typed letter costs the letter and a changed cell little more than its glyph. It keeps its
// own picture of the terminal and builds the bytes from the terminal's capabilities; writing them is
// the caller's.

#include "host/backend_only.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/terminal_colours.h"
#include "host/terminal/terminal_looks.h"
#include "platform/screen.h"

namespace stavorix::platform {

// One cell as it is to be shown: a CP437 code and its look on this terminal.
struct PaintCell {
  std::uint8_t code = ' ';
  codec::TerminalLook look;
};

class TerminalPainter {
 public:
  // `colours`: 16, 8 or 0 (no colour sequences at all).
  TerminalPainter(PaintCapabilities capabilities, int colours);

  // Appends what clears the terminal in black (or, without a clear, forgets what it shows, so that the
  // next update draws every cell).
  void clear(std::string& out);
  // The terminal has just been cleared in black: every cell blank on background 0 when erasing gives
  // that, else unknown; the cursor and the look set are unknown.
  void cleared();
  // What the terminal shows, where its cursor is and its look are unknown: all is sent anew.
  void forget();
  // Row `row` (from 0) of the screen model has changed since the last update.
  void markChanged(int row);
  // Appends to `out` what brings the terminal's first `rows` rows to the changed rows of `model`, and
  // its cursor to `cursorRow`, `cursorColumn` (from 0; a row of -1 leaves a hidden cursor where it
  // is).
  void update(const Screen& model, int rows, int cursorRow, int cursorColumn, std::string& out);
  // Appends a reset to the terminal's own plain look unless it has that already: for when the
  // terminal is handed back.
  void plainLook(std::string& out);
  // Appends what puts the terminal in `look`, and keeps it as the look set.
  void setLook(const codec::TerminalLook& look, std::string& out);

 private:
  // A cell as the painter holds it, in four bytes: the code, the two colours, and the attributes
  // with whether the terminal is known to show it.
  struct Stored {
    std::uint8_t code = ' ';
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    std::uint8_t flags = 0;
  };
  // A run of cells in a row that look different from what they should: columns `from` to `to` - 1.
  struct Piece {
    int row;
    int from;
    int to;
  };
  static bool looksSame(const PaintCell& a, const PaintCell& b);
  static Stored store(const PaintCell& cell, bool known);
  static PaintCell load(Stored stored);
  PaintCell wanted(int row, int column) const;
  void setShown(int row, int column, const PaintCell& cell);
  void appendGlyph(std::uint8_t code, std::string& out) const;
  std::string across(int row, int from, int to, const std::string& limit) const;
  std::string upOrDown(int row, std::size_t limit) const;
  bool eraseRest(int row, int column, const PaintCell& cell, std::string& out);
  std::string path(int row, int column) const;
  void moveTo(int row, int column, std::string& out);
  codec::TerminalLook lookFor(const PaintCell& cell) const;
  // What changes the terminal's look from the one set to `look`.
  std::string lookChange(const codec::TerminalLook& look) const;
  std::vector<Piece> changedPieces(int rows);
  std::string drawCheapestFirst(const std::vector<Piece>& pieces);
  std::size_t startCost(const Piece& piece) const;
  void draw(const Piece& piece, std::string& out);
  void put(int row, int column, const PaintCell& cell, std::string& out);
  bool looksShown(int row, int column) const;

  // What the terminal shows, where its cursor is and the look set, as far as the painter knows.
  struct Terminal {
    std::array<std::array<Stored, screenColumns>, screenRows> shown{};
    int cursorRow = -1;  // -1: not known
    int cursorColumn = -1;
    bool lookKnown = false;
    codec::TerminalLook look;
  };

  PaintCapabilities caps_;
  int colours_;
  Terminal terminal_;
  std::array<bool, screenRows> changed_{};
  std::array<Stored, std::size_t{32} * 8> looks_{};  // by foreground (with blink) * 8 + background
  LookSequences lookSequences_;
  // Each CP437 code as UTF-8: its length, then its bytes.
  std::array<std::array<char, 4>, 256> glyphs_{};
  const Screen* model_ = nullptr;  // during an update: what is to be shown
};

}  // namespace stavorix::platform
