// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/screen_text.h"

namespace stavorix::platform {
namespace {

using testing::goldenScreen;

// Checks the Screen model by itself: writing, line ends and tabs move a cursor over 25 rows of 80
// columns, and each cell keeps its character and colour. Rows and columns count from 1. Results
// are compared as whole screens, as single rows or cells, or by the generation numbers that tell
// which rows changed.
TEST(ScreenModel, PrintingPlacesTextAndMovesTheCursor) {
  Screen screen;
  screen.locate(3, 78);
  screen.write("abcde");  // past column 80: on to the next row
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorColumn(), 3);
  screen.lineEnd();
  screen.write("x");
  // The x left the cursor at column 2, so the tab skips to column 6 on the same row and y lands
  // there.
  screen.tab(6);
  screen.write("y");
  EXPECT_EQ(screen.toString(), goldenScreen(R"(


                                                                             abc
de
x    y
)"));
}

TEST(ScreenModel, ExactlyEightyColumnsThenALineEndAdvancesOneRow) {
  Screen screen;
  screen.write(std::string(80, '-'));
  // A row filled to column 80 and the line end after it move down one row between them. Two rows
  // would leave a blank line under every full-width line.
  screen.lineEnd();
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenModel, TabFromPastTheColumnGoesToTheNextRow) {
  Screen screen;
  screen.locate(1, 10);
  // Column 5 already lies behind the cursor at 10, and a tab never moves back on its row, so it
  // goes to column 5 of the next one.
  screen.tab(5);
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 5);
}

TEST(ScreenModel, PrintingPastRow25ScrollsInsteadOfWritingOutside) {
  Screen screen;
  screen.locate(1, 1);
  screen.write("top");
  screen.locate(25, 1);
  screen.write("bottom");
  screen.lineEnd();
  screen.write("new");
  EXPECT_EQ(screen.rowText(24).substr(0, 6), "bottom");
  EXPECT_EQ(screen.rowText(25).substr(0, 3), "new");
  // The scroll moved every row up by one, so the top text is gone and the blank row 2 has taken
  // its place.
  EXPECT_EQ(screen.rowText(1).substr(0, 3), "   ");
}

TEST(ScreenModel, ClearBlanksInTheCurrentColourAndHomesTheCursor) {
  Screen screen;
  screen.write("text");
  screen.setColour({3, 0});
  screen.clear();
  EXPECT_EQ(screen.toString(), goldenScreen(""));
  // The far corner shows that clearing recolours every cell up to the last, not just those that
  // held text.
  EXPECT_EQ(screen.at(25, 80).colour, (Colour{3, 0}));
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenModel, TextKeepsTheColourCurrentWhenWritten) {
  Screen screen;
  screen.setColour({4, 0});
  screen.write("R");
  screen.setColour({23, 0});
  screen.write("B");
  EXPECT_EQ(screen.at(1, 1).colour.foreground, 4);
  EXPECT_EQ(screen.at(1, 2).colour.foreground, 23);
  // The map has one character per cell, with letters going on after 9: a is 10, so n is 23.
  EXPECT_EQ(screen.colourMap().substr(0, 2), "4n");
}

// The terminal hands on only the rows whose generation moved since it last drew them.
TEST(ScreenModel, EachChangeMovesTheGenerationOfTheRowsItTouches) {
  Screen screen;
  auto generations = [&screen] {
    std::vector<std::uint64_t> rows;
    for (int row = 1; row <= screenRows; ++row) rows.push_back(screen.rowGeneration(row));
    return rows;
  };
  const auto changed = [&](const std::vector<std::uint64_t>& before) {
    std::vector<int> rows;
    const auto after = generations();
    for (int row = 1; row <= screenRows; ++row)
      if (after[static_cast<std::size_t>(row - 1)] != before[static_cast<std::size_t>(row - 1)])
        rows.push_back(row);
    return rows;
  };
  auto before = generations();
  screen.locate(3, 79);
  screen.write("abc");  // wraps into row 4
  EXPECT_EQ(changed(before), (std::vector<int>{3, 4}));
  before = generations();
  // The cursor stands at row 4, column 2, after the wrapped c. Erasing back to column 1 touches
  // row 4 alone.
  screen.eraseTo({4, 1});
  screen.set(7, 1, Cell{'x', Colour{}});
  EXPECT_EQ(changed(before), (std::vector<int>{4, 7}));
  before = generations();
  screen.locate(10, 1);
  // Moving the cursor changes no cell, so no row counts as changed.
  EXPECT_TRUE(changed(before).empty());
  screen.clear();
  EXPECT_EQ(changed(before).size(), std::size_t{screenRows});
  before = generations();
  screen.locate(25, 1);
  // All rows are blank already, yet a scroll still moves every generation: it marks the rows
  // touched, without comparing their contents.
  screen.lineEnd();  // scrolls every row
  EXPECT_EQ(changed(before).size(), std::size_t{screenRows});
}

}  // namespace
}  // namespace stavorix::platform
