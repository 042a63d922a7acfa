// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/main_menu.h"

#include <string_view>

namespace stavorix::menus {
namespace {

using flow::ScreenId;
using platform::Key;

struct MenuLine {
  int row;
  std::string_view text;
};

constexpr MenuLine menuLines[] = {
    {5, "T- Treble clef quiz"},     {6, "B- Bass clef quiz"},     {7, "A- Additional quiz"},
    {9, "1- Treble clef display"},  {10, "2- Bass clef display"}, {11, "3- Additional display"},
    {13, "H- Display high scores"}, {14, "C- Clear high scores"}, {15, "S- Set time limit"},
    {17, "!- Instructions"},        {18, "Q- Quit program"},
};

// The keys that pass the menu's first check, before the second folding. "O" and "o" pass it and then
// beep for want of a choice, just as a key outside the list does: taking them out would change
// nothing, and the list is kept letter for letter as the menu's rule is written down.
constexpr std::string_view offeredKeys = "STBAO123HCQtsbaohcq";

// The screen a folded key leads to, or nullopt for a key without a choice.
std::optional<ScreenId> choiceFor(char key) {
  switch (key) {
    case 'T': return ScreenId::TrebleQuiz;
    case 'B': return ScreenId::BassQuiz;
    case 'A': return ScreenId::NoteValueQuiz;
    case '1': return ScreenId::TrebleDisplay;
    case '2': return ScreenId::BassDisplay;
    case '3': return ScreenId::NoteValueDisplay;
    case 'H': return ScreenId::HighScores;
    case 'C': return ScreenId::ClearMenu;
    case 'S': return ScreenId::TimeLimit;
    case 'Q': return ScreenId::Quit;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<flow::ScreenId> mainMenuChoice(const Key& key) {
  if (key.is('!')) return ScreenId::Printout;
  // A character beyond ASCII is no choice: folded twice, ö (148) would have become T.
  const std::optional<char> folded = platform::choiceOf(key);
  if (!folded || offeredKeys.find(*folded) == std::string_view::npos) return std::nullopt;
  return choiceFor(*folded);
}

flow::Next runMainMenu(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  console.reseed(console.clock());
  console.clear();
  flow::QuizRound& round = ctx.state.round;
  round.questionNumber = 0;
  round.rank = 0;
  round.score = 0;
  round.startTime = 0;

  console.setColour(7, 0);
  console.locate(1, 32);
  console.print("STAVorix MAIN MENU");
  for (const MenuLine& line : menuLines) {
    console.locate(line.row, 29);
    console.print(line.text);
  }
  console.setColour(ctx.state.colourMonitor ? 3 : 7, 0);

  for (;;) {
    const Key key = console.waitKey();
    const auto choice = mainMenuChoice(key);
    if (choice) return {*choice};
    console.beep();
  }
}

}  // namespace stavorix::menus
