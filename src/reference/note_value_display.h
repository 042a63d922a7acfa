/*
 * Declares the note-value reference screen's entry, which returns where control goes next.
 */
#pragma once

#include "app/flow.h"

namespace stavorix::reference {

app::Next showNoteValueDisplay(app::Context& ctx);

}  // namespace stavorix::reference
