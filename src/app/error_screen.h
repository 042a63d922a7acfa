// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flow/flow.h"
#include "platform/failure.h"

namespace stavorix::app {

// Reports a failure under the general error handling and goes on at the main menu.
flow::Next showErrorScreen(flow::Context& ctx, const platform::PlatformError& failure);

}  // namespace stavorix::app
