// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's number texts. Every number the program computes is single precision.

#include <optional>
#include <string>
#include <string_view>

namespace stavorix::platform {

// Console number format: a sign position (blank for 0 and above, "-" below), the value, then one blank.
// 5 is " 5 ", -500 is "-500 ", 0.5 is " .5 ".
std::string consoleNumber(float value);

// Stored number form: the console number format without its trailing blank (" 850", "-12.5").
std::string storedNumber(float value);

// Text-to-number reading: skips leading blanks, reads an optional sign, digits and one point, and stops
// at the first other character. No digits at all (a blank field, "abc") reads as 0.
float readNumber(std::string_view text);

// The strict reading of a typed number entry: blanks around it are allowed, an empty entry is 0, and
// anything that is not wholly a number gives nullopt (the entry is asked for again).
std::optional<float> parseNumberEntry(std::string_view text);

}  // namespace stavorix::platform
