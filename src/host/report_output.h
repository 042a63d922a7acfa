// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the report needs to know of the standard output it prints on.

#include "host/backend_only.h"

namespace stavorix::platform {

// Whether the report may colour its text: NO_COLOR is unset or empty, and stdout is a terminal whose
// type has at least eight colours.
bool standardOutputTakesColour();

}  // namespace stavorix::platform
