// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string_view>

#include "flow/flow.h"
#include "platform/console.h"

namespace stavorix::app {

// Called with every screen the loop is about to run; for tests that follow a long run.
using TransitionObserver = std::function<void(const flow::Next& next, const flow::Context& ctx)>;

// Runs the program from its start until the quit screen ends it. `hooks`, when given, log the
// questions or make the quizzes practice runs, from the start to the end, restarts included.
void runProgram(platform::Console& console, const TransitionObserver& observer = {},
                flow::QuizHooks* hooks = nullptr);

// Runs one screen and returns the next; `End` is returned as it is.
flow::Next runScreen(flow::Next next, flow::Context& ctx);

// The name of a screen as the code spells its id, for messages about the run.
std::string_view screenName(flow::ScreenId id);

}  // namespace stavorix::app
