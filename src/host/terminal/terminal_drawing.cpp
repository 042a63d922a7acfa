// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the screen model on the terminal. Curses sets the terminal up, clears it and shows the
// notice of a small window; the screens themselves are sent by the painter (terminal_painter.h),
// which sends only the cells that differ from what the terminal shows and keeps the colours set from
// one update to the next: curses would end every update with a reset to its colour pair 0, and begin
// the next with the colours again.

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/terminal/terminal_state.h"

// Last: the terminal database's header names its capabilities as macros.
#include <term.h>

namespace stavorix::platform {
namespace {

constexpr Colour noticeColour{7, 0};

std::string stringCapability(const char* name) {
  const char* value = tigetstr(name);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): curses' -1
  return value != nullptr && value != reinterpret_cast<char*>(-1) ? std::string(value) : std::string();
}

PaintCapabilities paintCapabilities() {
  PaintCapabilities caps;
  caps.cursorAddress = stringCapability("cup");
  caps.columnAddress = stringCapability("hpa");
  caps.cursorLeft = stringCapability("cub1");
  caps.cursorDown = stringCapability("cud1");
  caps.cursorUp = stringCapability("cuu1");
  caps.rowAddress = stringCapability("vpa");
  caps.carriageReturn = stringCapability("cr");
  caps.reset = stringCapability("sgr0");
  caps.foreground = stringCapability("setaf");
  caps.background = stringCapability("setab");
  if (caps.foreground.empty() || caps.background.empty()) {
    caps.foreground = stringCapability("setf");
    caps.background = stringCapability("setb");
    caps.pcColourOrder = true;
  }
  caps.bold = stringCapability("bold");
  caps.blink = stringCapability("blink");
  caps.reverse = stringCapability("rev");
  caps.clearToEnd = stringCapability("el");
  caps.backColourErase = tigetflag("bce") > 0;
  caps.autoMargin = tigetflag("am") > 0;
  caps.eatNewline = tigetflag("xenl") > 0;
  return caps;
}

}  // namespace

// The colour pair of a look is number foreground * 8 + background; only the notice's is made. Pair 0
// is fixed by curses, so black on black is made the default colours, which curses also clears the
// screen with. NO_COLOR set (and not empty) asks
// for no colour at all: the screens are drawn as on a terminal without colours.
void NcursesTerminal::State::setUpColours() {
  if (const char* noColour = std::getenv("NO_COLOR"); noColour != nullptr && *noColour != '\0') return;
  if (!has_colors() || start_color() == ERR) return;
  const int foregrounds = (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) ? 16 : 8;
  if (COLORS < 8 || COLOR_PAIRS < foregrounds * 8) return;
  colours = foregrounds;
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  // The screens' colours are the painter's; curses needs only the notice's.
  const codec::TerminalLook notice = codec::terminalLook(noticeColour, colours);
  init_pair(pairOf(notice), static_cast<short>(notice.foreground), static_cast<short>(notice.background));
}

short NcursesTerminal::State::pairOf(const codec::TerminalLook& look) const {
  return colours == 0 ? short{0} : static_cast<short>(look.foreground * 8 + look.background);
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
  if (!painter) painter.emplace(paintCapabilities(), colours);
  werase(stdscr);
  drawnValid = false;
  clearok(curscr, TRUE);
  if (tooSmall) {
    drawNotice();
    painter->forget();
    return;
  }
  // Curses clears the terminal (and takes it again after a suspension); the painter draws on that.
  wnoutrefresh(stdscr);
  doupdate();
  painter->cleared();
  render();
}

void NcursesTerminal::State::drawNotice() {
  werase(stdscr);
  wattr_set(stdscr, A_NORMAL, pairOf(codec::terminalLook(noticeColour, colours)), nullptr);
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
  if (tooSmall || !painter) return;
  const int rows = std::min(screenRows, LINES);
  for (int r = 1; r <= rows; ++r) {
    // Rows the program has not written since they were handed on are as the painter holds them.
    const std::uint64_t generation = model.rowGeneration(r);
    if (drawnValid && generation == drawnRowGenerations[static_cast<std::size_t>(r - 1)]) continue;
    painter->markChanged(r - 1);
    drawnRowGenerations[static_cast<std::size_t>(r - 1)] = generation;
  }
  drawnValid = true;
  const bool visible = model.cursorVisible();
  std::string out;
  painter->update(model, rows, visible ? std::min(model.cursorRow(), rows) - 1 : -1, model.cursorColumn() - 1,
                  out);
  // The cursor is hidden before the cells change and shown after, so that it never flickers over them.
  // Both go out after what curses has written so far, in one write where the terminal takes it.
  if (!visible) setCursor(false);
  output->add(out);
  if (visible) setCursor(true);
  output->send();
}

void NcursesTerminal::State::leaveScreen() {
  if (!painter) return;
  std::string out;
  painter->plainLook(out);
  output->add(out);
  output->send();
}

}  // namespace stavorix::platform
