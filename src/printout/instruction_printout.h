// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "flow/flow.h"

namespace stavorix::printout {

// The instruction text, in the program's directory.
inline constexpr std::string_view instructionFileName = "INSTRUCT.DOC";

// Asks for confirmation, then copies the instruction file to the printer a line at a time; S between
// lines stops it. A missing file or a printer that refuses shows a failure screen. Every way out
// restarts the program.
flow::Next runPrintout(flow::Context& ctx);

}  // namespace stavorix::printout
