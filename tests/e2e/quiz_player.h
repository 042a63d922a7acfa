// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plays the treble quiz through a real terminal as a student would: the note is read off the screen
// and named.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal_session.h"

namespace stavorix::e2e {

// The letter of each screen row of the treble staff, row 1 first (C6 on the second ledger line above
// down to F3 on the third ledger line below).
inline constexpr std::string_view trebleLetters = "CBAGFEDCBAGFEDCBAGF";

// A row of the screen as one character per column (the picture's characters take several bytes).
inline std::u32string columnsOf(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += code;
    i += length;
  }
  return out;
}

// The row (1 to 19) with the note head in columns 48 to 50, 0 when there is none.
inline int noteRow(const std::vector<std::string>& lines) {
  for (std::size_t row = 0; row < lines.size() && row < 19; ++row) {
    const std::u32string columns = columnsOf(lines[row]);
    if (columns.size() >= 50 && columns.substr(47, 3) == U"\u2588\u2588\u2588")
      return static_cast<int>(row) + 1;
  }
  return 0;
}

inline std::string promptFor(int question) {
  return " " + std::to_string(question) + " . Name the note (or Q to quit):";
}

// From the main menu: the treble quiz, twenty right answers (lower case on even questions, which
// answers like the capital), until the score shows (unless `toTheScore` is false: what follows the
// last answer is left to the caller). Use with ASSERT_NO_FATAL_FAILURE.
inline void playTrebleRun(TerminalSession& session, bool toTheScore = true) {
  session.sendKeys("t");
  for (int question = 1; question <= 20; ++question) {
    SCOPED_TRACE(question);
    ASSERT_TRUE(session.waitForText(promptFor(question))) << session.screenText();
    const int row = noteRow(session.screenLines());
    ASSERT_GE(row, 1) << session.screenText();
    const char letter = trebleLetters[static_cast<std::size_t>(row - 1)];
    session.sendKeys(std::string(1, question % 2 == 0 ? static_cast<char>(letter + 32) : letter));
    ASSERT_TRUE(session.waitForText(std::string("YES!  THE NOTE IS '") + letter + "'.  PRESS ENTER."))
        << session.screenText();
    session.sendKey("Enter");
  }
  if (toTheScore) {
    ASSERT_TRUE(session.waitForText("YOUR SCORE IS:")) << session.screenText();
  }
}

}  // namespace stavorix::e2e
