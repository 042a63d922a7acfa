// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the benchmarks: about the least an ncurses program can be that answers keys as
// the program does. It draws one full 80x25 screen and then blocks in getch: every key beeps, until Q
// opens a line on which typed text is echoed (Backspace wipes a character) and Enter ends it.
//
// Only the C interface of ncursesw: no C++ library, so that nothing but curses is measured.

#include <curses.h>

#include <clocale>
#include <cstdio>

namespace {

constexpr int rows = 25;
constexpr int columns = 80;
// On the last row, so that it arrives when the whole screen has.
constexpr const char* readyText = "REFERENCE READY: any key beeps, Q for a line";
constexpr const char* linePrompt = "Type a line: ";

void drawScreen() {
  for (int row = 0; row < rows - 1; ++row) {
    char text[columns + 1];
    (void)std::snprintf(text, sizeof text, "row %02d %s", row + 1,
                        "-------------------------------------------------------------------------");
    mvaddnstr(row, 0, text, columns);
  }
  mvaddstr(rows - 1, 0, readyText);
  refresh();
}

void typeLine() {
  erase();
  mvaddstr(12, 0, linePrompt);
  refresh();
  const int start = getcurx(stdscr);
  for (;;) {
    const int key = getch();
    if (key == ERR || key == '\n' || key == '\r' || key == KEY_ENTER) return;
    if (key == KEY_BACKSPACE || key == 127 || key == 8) {
      if (getcurx(stdscr) > start) {
        move(getcury(stdscr), getcurx(stdscr) - 1);
        delch();
      }
    } else if (key >= ' ' && key < 127) {
      addch(static_cast<chtype>(key));
    }
    refresh();
  }
}

}  // namespace

int main() {
  (void)std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  drawScreen();
  for (;;) {
    const int key = getch();
    if (key == ERR) break;
    if (key == 'q' || key == 'Q') {
      typeLine();
      break;
    }
    beep();
  }
  endwin();
  return 0;
}
