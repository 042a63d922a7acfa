// SPDX-License-Identifier: GPL-3.0-or-later
#include "reference/clef_display.h"

#include <gtest/gtest.h>

#include "quiz/clef_staves.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::reference {
namespace {

using flow::ScreenId;
using platform::Key;
using testing::goldenScreen;

// The function-local static is built by goldenScreen on the first call and reused after that, so
// the returned reference stays valid for the whole run. In the picture the title is row 1, the
// nineteen notes C down to F fill rows 3 to 21 and the footer is row 23; the tests below rely on
// these rows.
const std::string& trebleScreen() {
  static const std::string screen = goldenScreen(R"(
                              TREBLE CLEF DISPLAY

                                   ────C────
                                       B
                                   ────A────
                                       G
                            ───────────F────────────
                                       E
                            ───────────D────────────
                                       C
                            ───────────B────────────
                                       A
                            ───────────G────────────
                                       F
                            ───────────E────────────
                                       D
                                   ────C────
                                       B
                                   ────A────
                                       G
                                   ────F────

                            Press ENTER to continue.
)");
  return screen;
}

// Has the same row layout as the treble picture, with the long staff lines on rows 7, 9, 11, 13
// and 15. Only the title and the letters differ: the notes run from E on row 3 down to A on row
// 21.
const std::string& bassScreen() {
  static const std::string screen = goldenScreen(R"(
                               BASS CLEF DISPLAY

                                   ────E────
                                       D
                                   ────C────
                                       B
                            ───────────A────────────
                                       G
                            ───────────F────────────
                                       E
                            ───────────D────────────
                                       C
                            ───────────B────────────
                                       A
                            ───────────G────────────
                                       F
                                   ────E────
                                       D
                                   ────C────
                                       B
                                   ────A────

                            Press ENTER to continue.
)");
  return screen;
}

struct ClefDisplayTest : testing::ScreenTest {};

// One row per clef, so that each test runs the same checks on both displays.
struct Display {
  const char* name;
  flow::Next (*show)(flow::Context&);
  // Holds the function and not its string, so the picture is built when a test first asks for it
  // and not while the namespace-scope array is initialised.
  const std::string& (*screen)();
  const quiz::NoteTable& notes;  // the quiz's notes of the same clef
};

const Display displays[] = {
    {"treble", showTrebleDisplay, trebleScreen, quiz::trebleNoteTable},
    {"bass", showBassDisplay, bassScreen, quiz::bassNoteTable},
};

// Two displays with four keys each make eight rounds on one host and console. Each round therefore
// has to use up its own keys, or the next would start with a leftover.
TEST_F(ClefDisplayTest, DrawsTheStaffAndWaitsForAnyKey) {
  for (const Display& display : displays) {
    // The F1 entry is an extended key, which must count as one key press just like a character.
    for (const Key& key : {Key::character('\r'), Key::character('x'), Key::character('7'),
                           Key::extended(platform::keys::scanF1)}) {
      SCOPED_TRACE(display.name);
      console.setColour(7, 0);
      host.key(key);
      host.keys("q");  // must still be there for the main menu
      EXPECT_EQ(display.show(ctx).id, ScreenId::MainMenu);
      EXPECT_EQ(host.shown.toString(), display.screen());
      // The footer's line end leaves the cursor on row 24 without scrolling.
      EXPECT_EQ(console.screen().cursorRow(), 24);
      EXPECT_EQ(console.screen().cursorColumn(), 1);
      // One key is read, no more.
      ASSERT_EQ(host.pendingKeys(), 1U);
      EXPECT_EQ(console.waitKey(), Key::character('q'));
    }
  }
}

// The display names the notes the quiz asks, two rows lower than the quiz draws them.
TEST_F(ClefDisplayTest, TheQuizNoteOfEveryLineAndSpaceStandsInColumn40) {
  for (const Display& display : displays) {
    SCOPED_TRACE(display.name);
    host.keys("\r");
    display.show(ctx);
    for (const quiz::NotePosition& note : display.notes) {
      // A note that the quiz puts on row 5 is looked for on row 7 here.
      const int row = note.row + 2;
      // Only the first character of the note's letter text is compared, made unsigned to match the
      // cell's code.
      EXPECT_EQ(host.shown.at(row, 40).code, static_cast<std::uint8_t>(note.letter[0])) << "row " << row;
      // Nothing else on the row is a letter.
      for (int column = 1; column <= 80; ++column) {
        const auto code = host.shown.at(row, column).code;
        if (column != 40) {
          // 0xC4 is the CP437 code of the horizontal line in the pictures, so staff and ledger
          // lines pass and a stray letter fails.
          EXPECT_TRUE(code == ' ' || code == 0xC4) << "row " << row << " column " << column;
        }
      }
    }
  }
}

TEST_F(ClefDisplayTest, ColourMonitorDrawsThePictureInGreenBetweenCyanTitleAndFooter) {
  const struct {
    bool colourMonitor;
    int titleAndFooter;
    int picture;
  } cases[] = {{true, 3, 2}, {false, 7, 7}};
  for (const auto& c : cases) {
    for (const Display& display : displays) {
      SCOPED_TRACE(display.name);
      ctx.state.colourMonitor = c.colourMonitor;
      // The colour the main menu leaves in force.
      console.setColour(c.colourMonitor ? 3 : 7, 0);
      host.keys("\r");
      display.show(ctx);
      for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
          const platform::Cell& cell = host.shown.at(row, column);
          // A blank shows no foreground, so its colour is left unchecked.
          if (cell.code == ' ') continue;
          // Rows 3 to 21 hold the notes and lines; the title on row 1 and the footer on row 23
          // take the other colour.
          const int expected = row >= 3 && row <= 21 ? c.picture : c.titleAndFooter;
          ASSERT_EQ(cell.colour.foreground, expected) << "row " << row << " column " << column;
        }
      }
      // The display must put the colour back after the picture, since the menu goes on with
      // whatever is in force.
      EXPECT_EQ(console.screen().colour().foreground, c.titleAndFooter);
    }
  }
}

}  // namespace
}  // namespace stavorix::reference
