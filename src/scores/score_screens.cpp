// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/score_screens.h"

#include <optional>
#include <string>
#include <string_view>

#include "flow/quiz_hooks.h"

namespace stavorix::scores {
namespace {

using flow::Next;
using flow::ScreenId;

struct ScorePage {
  HighScoreTable table;
  std::string_view heading;
};

constexpr ScorePage scorePages[] = {
    {HighScoreTable::treble, "TREBLE CLEF SCORES:"},
    {HighScoreTable::bass, "BASS CLEF SCORES:"},
    {HighScoreTable::noteValue, "ALTERNATE SCORES:"},
};

constexpr std::string_view clearMenuLine = "T-Clear TREBLE   B-Clear Bass   A-Clear alternate   M-Main Menu ";
constexpr std::string_view ownerClearsLine = "Only the owner of this class directory can clear its tables.";

// One line of a score page: the fields exactly as stored, score first.
std::string pageLine(const HighScoreRecord& record) {
  return record.scoreText + " " + record.name + "  AT " + record.timeLimitText;
}

}  // namespace

Next runProbeTables(flow::Context& ctx) {
  probeTables(ctx.console.files());
  return {ScreenId::MainMenu};
}

Next showResults(flow::Context& ctx, HighScoreTable table) {
  platform::Console& console = ctx.console;
  flow::QuizRound& round = ctx.state.round;
  // Drawn in the colour the quiz left.
  console.clear();
  console.print("YOUR SCORE IS: ");
  console.printNumber(round.score);
  console.printLine();

  // A practice score is never ranked: a record could not tell it from a ranked one.
  if (ctx.hooks != nullptr && !ctx.hooks->ranked()) {
    round.rank = 0;
    console.printLine("Practice run: this score is not kept.");
    for (const std::string& line : ctx.hooks->advice(table)) console.printLine(line);
    console.inputText("Press ENTER to continue.");
    return {ScreenId::MainMenu};
  }

  // The rank shown is the one the score has now; while the name is typed the table is free for other
  // programs, and the score is stored at the rank it has among the records standing then.
  int rank = rankInTable(console.files(), table, round.score);
  // A score that ranks is about to be stored: a table the program may not write fails now, before a
  // name is typed for nothing.
  if (rank != 0)
    rank = rankInTable(console.files(), table, round.score, platform::RecordAccess::readForStoring);
  round.rank = static_cast<float>(rank);
  if (rank != 0) {
    const std::string name = console.inputText("Enter your name: ");
    storeScore(console.files(), table, name, round.score, ctx.state.timeLimit);
  }
  // Whatever is typed before Enter is ignored.
  console.inputText("Press ENTER to continue.");
  return {ScreenId::MainMenu};
}

Next showHighScores(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  const bool colour = ctx.state.colourMonitor;
  bool first = true;
  for (const ScorePage& page : scorePages) {
    if (first) {
      if (colour) console.setColour(4, 0);
      console.clear();
      console.locate(1, 35);
      console.print("HIGH SCORES");
      if (colour) console.setColour(2, 0);
    } else {
      console.clear();
    }
    console.locate(2, 1);
    console.printLine(page.heading);
    if (first && colour) console.setColour(3, 0);
    first = false;

    // The file is open only while it is read, never across the wait below.
    const auto records = readTable(console.files(), page.table);
    for (std::size_t i = 0; i < records.size(); ++i) {
      console.locate(static_cast<int>(i) + 3, 1);
      console.printLineCp437(pageLine(records[i]));
    }
    console.locate(20, 29);
    console.print("PRESS ENTER TO CONTINUE");
    console.waitKey();
  }
  return {ScreenId::MainMenu};
}

Next runClearMenu(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  bool drawMenu = true;
  for (;;) {
    if (drawMenu) {
      // No colour of its own: the main menu's stays in force.
      console.clear();
      console.locate(1, 1);
      console.printLine(clearMenuLine);
    }
    drawMenu = true;
    const std::optional<char> choice = platform::choiceOf(console.waitKey());
    std::optional<HighScoreTable> table;
    if (choice == 'T') {
      table = HighScoreTable::treble;
    } else if (choice == 'B') {
      table = HighScoreTable::bass;
    } else if (choice == 'A') {
      table = HighScoreTable::noteValue;
    } else if (choice != 'M') {
      console.beep();
      continue;
    }
    if (table) {
      // A class's tables are the teacher's to clear: the refusal stays up until the next key.
      if (!console.files().mayClearTables()) {
        console.beep();
        console.locate(3, 1);
        console.print(ownerClearsLine);
        drawMenu = false;
        continue;
      }
      clearTable(console.files(), *table);
    }
    return {ScreenId::MainMenu};
  }
}

}  // namespace stavorix::scores
