#pragma once

#include "app/flow.h"

namespace stavorix::quiz {

// One pass of the note-value quiz's question entry.
app::Next runNoteValueQuestion(app::Context& ctx);

}  // namespace stavorix::quiz
