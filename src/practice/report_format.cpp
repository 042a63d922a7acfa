// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/report_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "practice/notes.h"

namespace stavorix::practice {

// Turns quizzes, times and shares into the short texts of the reports and fills them out to column
// widths.
std::string_view quizHeading(HighScoreTable quiz) {
  switch (quiz) {
    case HighScoreTable::treble: return "TREBLE CLEF";
    case HighScoreTable::bass: return "BASS CLEF";
    case HighScoreTable::noteValue: return "NOTE VALUES";
  }
  return "";
}

std::string seconds(std::int64_t hundredths) {
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%lld.%02lld", static_cast<long long>(hundredths / 100),
                      static_cast<long long>(hundredths % 100));
  return text.data();
}

// Width counts bytes, so colour codes must be added after padding. Text already too long is
// returned whole, never cut.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string percent(std::int64_t part, std::int64_t whole) {
  // Multiplying first keeps the integer division from losing the share: 17 of 19 is 1700 / 19,
  // giving 89%, where 17 / 19 would give 0.
  return whole == 0 ? std::string("-") : std::to_string(part * 100 / whole) + "%";
}

}  // namespace stavorix::practice
