// SPDX-License-Identifier: GPL-3.0-or-later
// The harness's own bell counting, on which the bell tests rely.

#include <gtest/gtest.h>

#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

TEST(TerminalSessionBells, CountsBellsOutsideEscapeSequences) {
  const struct {
    std::string_view output;
    int bells;
  } cases[] = {
      {"", 0},
      {"\a", 1},
      {"menu\a text \a", 2},
      {"\x1b[?1049h\x1b[1;25r\a", 1},      // after control sequences
      {"\x1b]0;window title\a", 0},        // BEL ends an OSC: no bell
      {"\x1b]0;title\a\a", 1},             // the second one is
      {"\x1b]2;title\x1b\\\a", 1},         // OSC ended by ESC backslash
      {"\x1bP+q544e\x1b\\", 0},            // DCS
      {"\x1b(B\a", 1},                     // a charset choice with an intermediate byte
      {"\x1b[38;5;12m\xe2\x96\x92\a", 1},  // colour, a UTF-8 glyph, a bell
  };
  for (const auto& c : cases)
    EXPECT_EQ(countBells(c.output), c.bells) << ::testing::PrintToString(std::string(c.output));
}

}  // namespace
}  // namespace stavorix::e2e
