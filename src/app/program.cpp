// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "app/error_screen.h"
#include "menus/main_menu.h"
#include "menus/quit_screen.h"
#include "menus/time_limit_screen.h"
#include "menus/title_screen.h"
#include "platform/failure.h"
#include "printout/instruction_printout.h"
#include "quiz/clef_quiz.h"
#include "quiz/note_value_quiz.h"
#include "reference/clef_display.h"
#include "reference/note_value_display.h"
#include "scores/score_screens.h"

namespace stavorix::app {

using flow::Context;
using flow::Next;
using flow::ProgramState;
using flow::ScreenId;
namespace {

// Start-up and every restart: fresh state, then the title screen.
Next startUp(Context& ctx) {
  ctx.state = ProgramState{};
  ctx.console.setColour(7, 0);
  return {ScreenId::Title};
}

// How the loop runs a screen: most need only the context; the results take the table of the quiz
// that ended.
using ScreenFunction = Next (*)(const Next& next, Context& ctx);

template <Next (*screen)(Context&)>
Next withContext(const Next& /*next*/, Context& ctx) {
  return screen(ctx);
}

struct ScreenEntry {
  ScreenId id;
  std::string_view name;
  ScreenFunction run;
};

// Every screen, in the order of ScreenId. The only place that knows them all.
constexpr std::array<ScreenEntry, flow::screenCount> screens{{
    {ScreenId::Startup, "Startup", withContext<startUp>},
    {ScreenId::Title, "Title", withContext<menus::runTitleScreen>},
    {ScreenId::ProbeTables, "ProbeTables", withContext<scores::runProbeTables>},
    {ScreenId::MainMenu, "MainMenu", withContext<menus::runMainMenu>},
    {ScreenId::TrebleQuiz, "TrebleQuiz", withContext<quiz::runTrebleQuestion>},
    {ScreenId::BassQuiz, "BassQuiz", withContext<quiz::runBassQuestion>},
    {ScreenId::NoteValueQuiz, "NoteValueQuiz", withContext<quiz::runNoteValueQuestion>},
    {ScreenId::TrebleDisplay, "TrebleDisplay", withContext<reference::showTrebleDisplay>},
    {ScreenId::BassDisplay, "BassDisplay", withContext<reference::showBassDisplay>},
    {ScreenId::NoteValueDisplay, "NoteValueDisplay", withContext<reference::showNoteValueDisplay>},
    {ScreenId::HighScores, "HighScores", withContext<scores::showHighScores>},
    {ScreenId::ClearMenu, "ClearMenu", withContext<scores::runClearMenu>},
    {ScreenId::TimeLimit, "TimeLimit", withContext<menus::runTimeLimitScreen>},
    {ScreenId::Printout, "Printout", withContext<printout::runPrintout>},
    {ScreenId::Results, "Results",
     [](const Next& next, Context& ctx) { return scores::showResults(ctx, next.table); }},
    {ScreenId::Quit, "Quit", withContext<menus::runQuitScreen>},
}};

// An id without its entry leaves a blank one at the end of the table (or puts the rest out of step),
// and an entry too many does not compile: either way the build stops here.
constexpr bool everyScreenInItsPlace() {
  for (std::size_t index = 0; index < screens.size(); ++index) {
    const ScreenEntry& entry = screens.at(index);
    if (entry.id != static_cast<ScreenId>(index) || entry.name.empty()) return false;
  }
  return true;
}
static_assert(everyScreenInItsPlace(), "every ScreenId before End needs its entry in `screens`, in order");

}  // namespace

Next runScreen(Next next, Context& ctx) {
  if (next.id == ScreenId::End) return next;
  return screens.at(static_cast<std::size_t>(next.id)).run(next, ctx);
}

std::string_view screenName(ScreenId id) {
  if (id == ScreenId::End) return "End";
  return screens.at(static_cast<std::size_t>(id)).name;
}

void runProgram(platform::Console& console, const TransitionObserver& observer, flow::QuizHooks* hooks) {
  Context ctx{console, ProgramState{}, hooks};
  Next next{ScreenId::Startup};
  while (next.id != ScreenId::End) {
    if (observer) observer(next, ctx);
    try {
      next = runScreen(next, ctx);
    } catch (const platform::PlatformError& failure) {
      // The general error handling: report, then the main menu with the monitor choice and the time
      // limit kept.
      next = showErrorScreen(ctx, failure);
    }
  }
  console.show();
}

}  // namespace stavorix::app
