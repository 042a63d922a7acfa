#include "app/program.h"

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

}  // namespace

Next runScreen(Next next, Context& ctx) {
  switch (next.id) {
    case ScreenId::Startup: return startUp(ctx);
    case ScreenId::MainMenu: return menus::runMainMenu(ctx);
    case ScreenId::Quit: return menus::runQuitScreen(ctx);
    case ScreenId::Title: return menus::runTitleScreen(ctx);
    case ScreenId::Printout: return printout::runPrintout(ctx);
    case ScreenId::ProbeTables: return scores::runProbeTables(ctx);
    case ScreenId::Results: return scores::showResults(ctx, next.table);
    case ScreenId::HighScores: return scores::showHighScores(ctx);
    case ScreenId::ClearMenu: return scores::runClearMenu(ctx);
    case ScreenId::TrebleQuiz: return quiz::runTrebleQuestion(ctx);
    case ScreenId::BassQuiz: return quiz::runBassQuestion(ctx);
    case ScreenId::NoteValueQuiz: return quiz::runNoteValueQuestion(ctx);
    case ScreenId::TrebleDisplay: return reference::showTrebleDisplay(ctx);
    case ScreenId::BassDisplay: return reference::showBassDisplay(ctx);
    case ScreenId::NoteValueDisplay: return reference::showNoteValueDisplay(ctx);
    case ScreenId::TimeLimit: return menus::runTimeLimitScreen(ctx);
    case ScreenId::End: return next;
  }
  return {ScreenId::MainMenu};
}

void runProgram(platform::Console& console, const TransitionObserver& observer) {
  Context ctx{console, ProgramState{}};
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
