#pragma once

#include "app/flow.h"
#include "scores/high_score_table.h"

namespace stavorix::scores {

// The start-up check of the three score files, then the main menu.
app::Next runProbeTables(app::Context& ctx);
// The score of the quiz that ended, the name entry when it ranks.
app::Next showResults(app::Context& ctx, HighScoreTable table);
// The three score pages.
app::Next showHighScores(app::Context& ctx);
// The menu that clears a table.
app::Next runClearMenu(app::Context& ctx);

}  // namespace stavorix::scores
