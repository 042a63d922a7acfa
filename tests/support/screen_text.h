// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Screens as text for tests: golden screens written as literals, and text read off a screen.

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace stavorix::testing {

// A golden screen written as a raw string literal: a leading newline is dropped, and missing rows at
// the end count as blank, so that the literal can stop at the last row with text.
std::string goldenScreen(std::string_view literal);

// The main menu as it must look, for tests of the screen model and of the real terminal alike.
const std::string& mainMenuScreen();

// The text of the screen from the given cell to the end of its row, as UTF-8 (trailing blanks kept).
std::string textAt(const platform::Screen& screen, int row, int column, int length);

}  // namespace stavorix::testing
