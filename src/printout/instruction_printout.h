#pragma once

#include "app/flow.h"

namespace stavorix::printout {

// Copies the instruction file to the printer; every way out restarts the program.
app::Next runPrintout(app::Context& ctx);

}  // namespace stavorix::printout
