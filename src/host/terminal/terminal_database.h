// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal database (terminfo) of the terminal named by TERM: the strings, flags and numbers of
// its description, read once at the start with ncurses' terminfo library. The only way to it, so
// that its header, which names every capability as a macro, stays in one file.

#include "host/backend_only.h"

#include <string>

namespace stavorix::platform {

// How reading the description went.
enum class DescriptionRead : unsigned char { loaded, unknown, hardcopy };

// Reads the description of `type` for the terminal on `descriptor`, to be asked by the calls below
// until forgetDescription(). Only one description is held at a time.
DescriptionRead loadDescription(const char* type, int descriptor);
void forgetDescription();

// A string capability ("cup", "smcup"), without padding ("$<5>"); empty when the terminal has none.
std::string capability(const char* name);
// A string capability expanded with its parameters (tiparm); empty when the terminal has none.
std::string capability(const char* name, int first);
std::string capability(const char* name, int first, int second);
// `text`, a capability taken before, expanded with its parameters; empty for an empty `text`.
std::string expanded(const std::string& text, int first);
std::string expanded(const std::string& text, int first, int second);
bool hasFlag(const char* name);
// A numeric capability; -1 when the terminal has none.
int number(const char* name);

// `text` without the padding terminals of old needed ("$<5>", "$<2*/>"), which a terminal of today
// would take as text.
std::string withoutPadding(std::string text);

}  // namespace stavorix::platform
