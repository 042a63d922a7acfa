// SPDX-License-Identifier: GPL-3.0-or-later
#include "reference/note_value_display.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "quiz/note_value_glyphs.h"

namespace stavorix::reference {
namespace {

// Where each value stands, 32nd to whole: the screen columns of its heading on row 3, of its stem-up
// note on rows 5 to 11, of its rest on rows 13 to 18 and of its letter on row 20. The quarter rest's
// last column is the half rest's first, where the half rest's block stands on the row they share.
struct ValueColumns {
  int heading;
  int note;
  int rest;
  int letter;
};
constexpr std::array<ValueColumns, quiz::noteValueCount> valueColumns{{
    {15, 14, 14, 16},
    {26, 25, 25, 27},
    {37, 36, 36, 38},
    {46, 46, 47, 48},
    {57, 56, 55, 58},
    {66, 66, 65, 68},
}};

constexpr int headingRow = 3;
constexpr int noteRow = 5;
constexpr int restRow = 13;
constexpr int letterRow = 20;
// The rests' seventh row is blank; it would fall on the blank row 19.
constexpr int restHeight = quiz::glyphHeight - 1;

void drawGlyph(platform::Console& console, int topRow, int column, quiz::NoteValueGlyph glyph, int height) {
  for (int i = 0; i < height; ++i) {
    console.locate(topRow + i, column);
    console.print(glyph[static_cast<std::size_t>(i)]);
  }
}

}  // namespace

flow::Next showNoteValueDisplay(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  // Drawn wholly in the colour the main menu left: cyan with a colour monitor, grey without.
  console.clear();
  console.tab(20);
  console.print("ADDITIONAL DISPLAY: NOTE COUNTS and RESTS");

  console.locate(noteRow, 1);
  console.print("COUNTS:");
  console.locate(restRow, 1);
  console.print("RESTS:");
  // The six values side by side, each with the quiz's own pictures and names, left to right: a rest's
  // trailing blanks are written before its right-hand neighbour.
  for (std::size_t i = 0; i < valueColumns.size(); ++i) {
    const ValueColumns& at = valueColumns[i];
    const int value = static_cast<int>(i) + 1;
    const quiz::NoteValueNames& names = quiz::noteValueNames[i];
    console.locate(headingRow, at.heading);
    console.print(names.heading);
    drawGlyph(console, noteRow, at.note, quiz::noteValueGlyph(quiz::GlyphKind::stemUp, value),
              quiz::glyphHeight);
    drawGlyph(console, restRow, at.rest, quiz::noteValueGlyph(quiz::GlyphKind::rest, value), restHeight);
    console.locate(letterRow, at.letter);
    console.print(names.letter);
  }
  console.locate(21, 1);
  console.printLine("The letters above are how we will signify these notes during the quiz. Each");
  console.printLine("is the first letter of the name of the note timing (example:  S for Sixteenth)");

  if (ctx.state.colourMonitor) console.setColour(3, 0);
  console.printLine();
  console.tab(29);
  // No line end on row 24: the screen must not scroll.
  console.print("Press ENTER to continue.");
  console.waitKey();  // any key goes back
  return {flow::ScreenId::MainMenu};
}

}  // namespace stavorix::reference
