#pragma once

#include "app/flow.h"

namespace stavorix::quiz {

// One pass of the treble or bass quiz's question entry: the next question, or the results after the
// twentieth.
app::Next runTrebleQuestion(app::Context& ctx);
app::Next runBassQuestion(app::Context& ctx);

}  // namespace stavorix::quiz
