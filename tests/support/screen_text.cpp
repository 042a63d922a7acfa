// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/screen_text.h"

#include <algorithm>

#include "platform/cp437.h"

namespace stavorix::testing {

// Turns screens into UTF-8 text that tests can compare. A golden literal loses one newline at each
// end, then gains one for each row it lacks, so a full screen has screenRows - 1 newlines and none
// after its last row; a longer literal is not cut. The main menu goes through the same steps once,
// on first use, and is shared by reference after that.
std::string goldenScreen(std::string_view literal) {
  if (!literal.empty() && literal.front() == '\n') literal.remove_prefix(1);
  std::string out(literal);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  const auto rows = std::count(out.begin(), out.end(), '\n') + 1;
  for (auto i = rows; i < platform::screenRows; ++i) out += '\n';
  return out;
}

std::string textAt(const platform::Screen& screen, int row, int column, int length) {
  std::string out;
  // Columns count from 1, and a length that runs past the right edge is cut there.
  for (int c = column; c < column + length && c <= platform::screenColumns; ++c) {
    platform::appendUtf8(out, platform::cp437ToUnicode(screen.at(row, c).code));
  }
  return out;
}

const std::string& mainMenuScreen() {
  static const std::string screen = goldenScreen(R"(
                               STAVorix MAIN MENU



                            T- Treble clef quiz
                            B- Bass clef quiz
                            A- Additional quiz

                            1- Treble clef display
                            2- Bass clef display
                            3- Additional display

                            H- Display high scores
                            C- Clear high scores
                            S- Set time limit

                            !- Instructions
                            Q- Quit program
)");
  return screen;
}

}  // namespace stavorix::testing
