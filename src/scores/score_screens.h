// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flow/flow.h"
#include "scores/high_score_table.h"

namespace stavorix::scores {

// The start-up check of the three score files, then the main menu.
flow::Next runProbeTables(flow::Context& ctx);
// The score of the quiz that ended, the name entry when it ranks.
flow::Next showResults(flow::Context& ctx, HighScoreTable table);
// The three score pages.
flow::Next showHighScores(flow::Context& ctx);
// The menu that clears a table.
flow::Next runClearMenu(flow::Context& ctx);

}  // namespace stavorix::scores
