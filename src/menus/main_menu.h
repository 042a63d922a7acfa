// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "flow/flow.h"
#include "platform/key.h"

namespace stavorix::menus {

// The hub: starts a fresh quiz run, offers the program's choices and passes control to the one chosen.
flow::Next runMainMenu(flow::Context& ctx);

// The screen a key pressed on the main menu leads to, after the menu's folding and checks; nullopt for
// a key that is not offered or has no choice (it beeps).
std::optional<flow::ScreenId> mainMenuChoice(const platform::Key& key);

}  // namespace stavorix::menus
