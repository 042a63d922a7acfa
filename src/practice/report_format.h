// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the reports write their figures, for a student's report and a class's alike: the quizzes'
// headings, seconds, percents and the padding of columns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "practice/notes.h"

namespace stavorix::practice {

// "TREBLE CLEF", "BASS CLEF", "NOTE VALUES".
std::string_view quizHeading(HighScoreTable quiz);

// Hundredths as seconds with two decimals: "2.05".
std::string seconds(std::int64_t hundredths);

std::string padded(std::string text, std::size_t width);
std::string rightAligned(const std::string& text, std::size_t width);

// Whole percent, rounded down, so that a note shown at 89% is never taken for one of 90%; "-" of none.
std::string percent(std::int64_t part, std::int64_t whole);

}  // namespace stavorix::practice
