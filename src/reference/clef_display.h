#pragma once

#include "app/flow.h"

namespace stavorix::reference {

app::Next showTrebleDisplay(app::Context& ctx);
app::Next showBassDisplay(app::Context& ctx);

}  // namespace stavorix::reference
