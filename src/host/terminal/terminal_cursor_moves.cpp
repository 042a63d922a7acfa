// SPDX-License-Identifier: GPL-3.0-or-later
// The painter's ways of moving the cursor: the shortest of a cursor address, a column or row address,
// steps, and the glyphs already shown drawn again, from where the cursor is.

#include <string>
#include <utility>

#include "host/terminal/terminal_database.h"
#include "host/terminal/terminal_painter.h"

namespace stavorix::platform {
namespace {

constexpr std::size_t shortestAddress = 4;  // below the shortest cursor address there is

}  // namespace

// The shortest way from column `from` to `to` on row `row`, the cursor being on that row; `limit`
// when none is shorter than it.
std::string TerminalPainter::across(int row, int from, int to, const std::string& limit) const {
  std::string best = limit;
  const auto take = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (from == to) return {};
  if (std::string absolute = expanded(caps_.columnAddress, to); !absolute.empty()) take(std::move(absolute));
  if (to < from && !caps_.cursorLeft.empty() &&
      static_cast<std::size_t>(from - to) * caps_.cursorLeft.size() < best.size()) {
    std::string back;
    for (int c = to; c < from; ++c) back += caps_.cursorLeft;
    take(std::move(back));
  }
  // Forward over cells that show what they should in the look set: their glyphs again; from the
  // start of the row after a carriage return when that is nearer.
  const auto again = [&](int start, std::string lead) {
    if (!terminal_.lookKnown) return;
    for (int c = start; c < to && lead.size() < best.size(); ++c) {
      const PaintCell shown =
          load(terminal_.shown[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)]);
      if (!looksShown(row, c) || !looksSame(PaintCell{shown.code, terminal_.look}, shown)) return;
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
  const std::string& step = row > terminal_.cursorRow ? caps_.cursorDown : caps_.cursorUp;
  const auto steps = static_cast<std::size_t>(row > terminal_.cursorRow ? row - terminal_.cursorRow
                                                                        : terminal_.cursorRow - row);
  std::string best;
  if (!step.empty() && steps * step.size() < limit) {
    for (std::size_t i = 0; i < steps; ++i) best += step;
  }
  std::string absolute = expanded(caps_.rowAddress, row);
  if (!absolute.empty() && absolute.size() < limit && (best.empty() || absolute.size() < best.size()))
    best = std::move(absolute);
  return best;
}

// The shortest way from the cursor to `row`, `column`.
std::string TerminalPainter::path(int row, int column) const {
  if (row == terminal_.cursorRow && column == terminal_.cursorColumn) return {};
  // A step or two along the row is shorter than any cursor address ("\e[1;1H"): cheap to find first.
  if (row == terminal_.cursorRow && terminal_.cursorColumn >= 0) {
    std::string near = across(row, terminal_.cursorColumn, column, std::string(shortestAddress, ' '));
    if (near.size() < shortestAddress) return near;
  }
  std::string best = expanded(caps_.cursorAddress, row, column);
  if (terminal_.cursorRow >= 0 && terminal_.cursorColumn >= 0) {
    // Up or down by steps or to the row, then along it.
    const std::string down = row == terminal_.cursorRow ? std::string() : upOrDown(row, best.size());
    if (row == terminal_.cursorRow || !down.empty()) {
      std::string way = down + across(row, terminal_.cursorColumn, column, best);
      if (way.size() < best.size()) best = std::move(way);
    }
  }
  return best;
}

void TerminalPainter::moveTo(int row, int column, std::string& out) {
  out += path(row, column);
  terminal_.cursorRow = row;
  terminal_.cursorColumn = column;
}

}  // namespace stavorix::platform
