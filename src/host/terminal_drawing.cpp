// Drawing the screen model on the terminal. The whole model is handed to curses at every change, and
// curses alone works out which cells differ from what the terminal shows, so only those are sent.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/terminal_state.h"
#include "platform/cp437.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace stavorix::platform {

// One colour pair per foreground and background: pair number foreground * 8 + background. Pair 0 is
// fixed by curses, so black on black is made the default colours. NO_COLOR set (and not empty) asks
// for no colour at all: the screens are drawn as on a terminal without colours.
void NcursesTerminal::State::setUpColours() {
  if (const char* noColour = std::getenv("NO_COLOR"); noColour != nullptr && *noColour != '\0') return;
  if (!has_colors() || start_color() == ERR) return;
  const int foregrounds = (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) ? 16 : 8;
  if (COLORS < 8 || COLOR_PAIRS < foregrounds * 8) return;
  colours = foregrounds;
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int foreground = 0; foreground < foregrounds; ++foreground) {
    for (int background = 0; background < 8; ++background) {
      const int pair = foreground * 8 + background;
      if (pair != 0)
        init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
    }
  }
}

short NcursesTerminal::State::pairOf(const TerminalLook& look) const {
  return colours == 0 ? short{0} : static_cast<short>(look.foreground * 8 + look.background);
}

cchar_t NcursesTerminal::State::cellCharacter(const Cell& cell) const {
  const wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.code)), L'\0'};
  const TerminalLook look = terminalLook(cell.colour, colours);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.reverse) attributes |= A_REVERSE;
  cchar_t character{};
  setcchar(&character, text, attributes, pairOf(look), nullptr);
  return character;
}

void NcursesTerminal::State::takeSize() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  tooSmall = LINES < neededRows || COLS < neededColumns;
  shownClock.setHidden(tooSmall);
}

void NcursesTerminal::State::redrawAll() {
  werase(stdscr);
  drawnValid = false;
  clearok(curscr, TRUE);
  if (tooSmall) {
    drawNotice();
  } else {
    render();
  }
}

void NcursesTerminal::State::drawNotice() {
  werase(stdscr);
  wattr_set(stdscr, A_NORMAL, pairOf(terminalLook(Colour{7, 0}, colours)), nullptr);
  // Short lines, so that the notice reads well in a narrow window too.
  const std::string notice = "STAVORIX needs a window of at least\n" + std::to_string(neededColumns) +
                             " columns and " + std::to_string(neededRows) + " rows.\nThis one has " +
                             std::to_string(COLS) + " columns and " + std::to_string(LINES) +
                             " rows:\nplease make it larger.\nCtrl-C ends the program.";
  mvwaddstr(stdscr, 0, 0, notice.c_str());
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  setCursor(false);
  wnoutrefresh(stdscr);
  doupdate();
  output->send();
}

void NcursesTerminal::State::setCursor(bool visible) {
  const int wanted = visible ? 1 : 0;
  if (cursorShown != wanted) {
    curs_set(wanted);
    cursorShown = wanted;
  }
}

// Rows that the window has no room for (the 25th of a 24-row window) are not drawn, and the cursor
// stays within the rows drawn: the terminal never scrolls.
void NcursesTerminal::State::render() {
  if (tooSmall) return;
  const int rows = std::min(screenRows, LINES);
  cchar_t row[screenColumns];
  for (int r = 1; r <= rows; ++r) {
    // Rows the program has not written since they were handed on are as curses holds them.
    const std::uint64_t generation = model.rowGeneration(r);
    if (drawnValid && generation == drawnRowGenerations[static_cast<std::size_t>(r - 1)]) continue;
    for (int column = 1; column <= screenColumns; ++column)
      row[column - 1] = cellCharacter(model.at(r, column));
    mvwadd_wchnstr(stdscr, r - 1, 0, row, screenColumns);
    drawnRowGenerations[static_cast<std::size_t>(r - 1)] = generation;
  }
  drawnValid = true;
  setCursor(model.cursorVisible());
  wmove(stdscr, std::min(model.cursorRow(), rows) - 1, model.cursorColumn() - 1);
  wnoutrefresh(stdscr);
  doupdate();
  output->send();
}

}  // namespace stavorix::platform
