// SPDX-License-Identifier: GPL-3.0-or-later
#include "reference/note_value_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/cp437.h"
#include "quiz/note_value_glyphs.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::reference {
namespace {

using flow::ScreenId;
using platform::Key;
using testing::goldenScreen;

// Built once on first use, like the clef pictures. Rows 5 to 11 hold the notes, 13 to 18 the
// rests, 20 the letters and 24 the footer.
const std::string& valueScreen() {
  static const std::string screen = goldenScreen(R"(
                   ADDITIONAL DISPLAY: NOTE COUNTS and RESTS

              32nd       16th       8th      quarter    half     whole

COUNTS:          █▀▀▄       █▀▀▄       █▀▀▄      █         █
                 █▄▄        █▄▄        █         █         █
                 █  ▀       █  ▀       █         █         █
                 █▀▀▄       █          █         █         █
                 █          █          █         █         █
             ▄████      ▄████      ▄████     ▄████     ▄▀▀▀█     ▄▀▀▀▄
             ▀███▀      ▀███▀      ▀███▀     ▀███▀     ▀▄▄▄▀     ▀▄▄▄▀

RESTS:       ▀▄▄▄▄▌     ▀▄▄▄▄▌     ▀▄▄▄▄▌     █
             ▄    ▌     ▄    ▌          ▌      █
              ▀▀▀▀▌      ▀▀▀▀▌          ▌      ▄█▄
             ▀▄▄▄▐          ▐          ▐      ▀█      ▄▄███▄▄   ▀▀███▀▀
                 ▌          ▌          ▌       ▄█▄
                ▐          ▐          ▐       ▀▄

               T          S          E         Q         H         W
The letters above are how we will signify these notes during the quiz. Each
is the first letter of the name of the note timing (example:  S for Sixteenth)

                            Press ENTER to continue.
)");
  return screen;
}

struct NoteValueDisplayTest : testing::ScreenTest {};

// Each round queues the key under test and then a q. Exactly one key may be consumed, whether it
// is a character or an extended key, and reading the q at the end leaves the queue empty for the
// next round.
TEST_F(NoteValueDisplayTest, ShowsValuesAndRestsAndLeavesTheCursorAfterTheFooter) {
  for (const Key& key : {Key::character('\r'), Key::character('w'), Key::extended(platform::keys::scanUp)}) {
    host.key(key);
    host.keys("q");  // left for the main menu
    EXPECT_EQ(showNoteValueDisplay(ctx).id, ScreenId::MainMenu);
    EXPECT_EQ(host.shown.toString(), valueScreen());
    // The footer has no line end: the cursor stays on row 24 and the title has not scrolled away.
    EXPECT_EQ(console.screen().cursorRow(), 24);
    // The footer is 24 characters long and starts in column 29, so it ends in column 52 and the
    // cursor rests in 53.
    EXPECT_EQ(console.screen().cursorColumn(), 53);
    ASSERT_EQ(host.pendingKeys(), 1U);
    EXPECT_EQ(console.waitKey(), Key::character('q'));
  }
}

TEST_F(NoteValueDisplayTest, EverythingIsInTheColourTheMenuLeft) {
  for (bool colour : {true, false}) {
    ctx.state.colourMonitor = colour;
    // Sets the expected colour by hand, as the menu would have left it. Unlike the clef displays,
    // this one has no second colour for its picture, so one value covers the whole screen.
    const int inForce = colour ? 3 : 7;
    console.setColour(inForce, 0);
    host.keys("\r");
    showNoteValueDisplay(ctx);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const platform::Cell& cell = host.shown.at(row, column);
        if (cell.code != ' ') {
          ASSERT_EQ(cell.colour.foreground, inForce) << row << "," << column;
        }
      }
    }
  }
}

// Lays the quiz's pictures over a blank screen at the columns where the display shows them; a glyph's
// blanks leave what is already there, since the quarter and half rests share a column.
void layGlyph(std::vector<std::string>& rows, int topRow, int column, quiz::NoteValueGlyph glyph,
              int height) {
  for (int i = 0; i < height; ++i) {
    // Converting first makes one byte equal one screen column. In UTF-8 a block character takes
    // three bytes, and j would then run ahead of the column.
    const std::string cp437 = platform::utf8ToCp437(glyph[static_cast<std::size_t>(i)]);
    for (std::size_t j = 0; j < cp437.size(); ++j) {
      if (cp437[j] == ' ') continue;
      // Rows and columns count from 1 as on the screen, the vector and strings from 0: row 5,
      // column 14 is rows[4][13]. The caller must keep the glyph inside the 25 by 80 area, as the
      // indexing is unchecked.
      char& cell = rows[static_cast<std::size_t>(topRow + i - 1)][static_cast<std::size_t>(column - 1) + j];
      // A failed assertion returns from this helper only; the calling test carries on with the
      // glyph partly laid.
      ASSERT_EQ(cell, ' ') << "pictures overlap at row " << topRow + i << ", column " << column + j;
      cell = cp437[j];
    }
  }
}

TEST_F(NoteValueDisplayTest, PicturesAgreeWithTheQuizGlyphsColumnForColumn) {
  host.keys("\r");
  showNoteValueDisplay(ctx);

  // A full blank screen of 25 rows with 80 columns, filled in below and then compared with what
  // the display drew.
  std::vector<std::string> expected(25, std::string(80, ' '));
  // Index 4 is row 5. Replacing seven blanks by seven characters keeps the row 80 long, so later
  // column positions stay right.
  expected[4].replace(0, 7, "COUNTS:");
  expected[12].replace(0, 6, "RESTS:");
  constexpr int noteColumns[] = {14, 25, 36, 46, 56, 66};
  // The first three rests stand under their notes, but the others are shifted: value 4 has its
  // note in column 46 and its rest in 47, value 5 has 56 and 55. Both arrays are indexed by value
  // minus 1 and need an entry for each note value.
  constexpr int restColumns[] = {14, 25, 36, 47, 55, 65};
  for (int value = 1; value <= quiz::noteValueCount; ++value) {
    const auto i = static_cast<std::size_t>(value - 1);
    // Seven glyph rows starting at row 5 fill rows 5 to 11.
    layGlyph(expected, 5, noteColumns[i], quiz::noteValueGlyph(quiz::GlyphKind::stemUp, value), 7);
    // The rests' last row is blank and falls on the display's blank row 19.
    layGlyph(expected, 13, restColumns[i], quiz::noteValueGlyph(quiz::GlyphKind::rest, value), 6);
  }

  for (int row = 5; row <= 18; ++row) {
    // Row 12 lies between the notes and the rests and belongs to neither picture.
    if (row == 12) continue;
    for (int column = 1; column <= 80; ++column) {
      // Where char is signed, a CP437 code above 127 would be negative: the full block, 219, would
      // read as -37 and never equal the cell's code. The cast prevents that.
      EXPECT_EQ(host.shown.at(row, column).code,
                static_cast<std::uint8_t>(
                    expected[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)]))
          << "row " << row << ", column " << column;
    }
  }
}

// The main menu's keys reach the three reference screens, and each goes back to the menu.
TEST_F(NoteValueDisplayTest, MenuKeysOneTwoThreeShowTheReferenceScreens) {
  const struct {
    char key;
    ScreenId id;
    // Each title is centred in 80 columns: 19 characters leave 30 blanks on the left, so the
    // treble title starts in column 31.
    int titleColumn;
    const char* title;
  } cases[] = {
      {'1', ScreenId::TrebleDisplay, 31, "TREBLE CLEF DISPLAY"},
      {'2', ScreenId::BassDisplay, 32, "BASS CLEF DISPLAY"},
      {'3', ScreenId::NoteValueDisplay, 20, "ADDITIONAL DISPLAY: NOTE COUNTS and RESTS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    host.key(Key::character(static_cast<std::uint8_t>(c.key)));
    // The menu takes the queued key and returns the screen it chose. That result is passed on
    // unchanged to the second run, so the test follows the same route as the program.
    const flow::Next chosen = app::runScreen({ScreenId::MainMenu}, ctx);
    ASSERT_EQ(chosen.id, c.id);
    // Queued only after the menu has returned, so the space can reach no screen but the chosen
    // one.
    host.keys(" ");
    EXPECT_EQ(app::runScreen(chosen, ctx).id, ScreenId::MainMenu);
    EXPECT_EQ(
        testing::textAt(host.shown, 1, c.titleColumn, static_cast<int>(std::string_view(c.title).size())),
        c.title);
  }
  // Covers all three rounds, as the count is read once at the end.
  EXPECT_EQ(host.beepCount(), 0);
}

}  // namespace
}  // namespace stavorix::reference
