// SPDX-License-Identifier: GPL-3.0-or-later
// A note-value run played through a real terminal: the time limit is set first, each picture is read
// off the screen and named by its value, and the score lands in the note-value table with that limit.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "quiz/note_value_glyphs.h"
#include "support/program_session.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

constexpr std::string_view valueLetters = "TSEQHW";

// The value of the picture in rows 6 to 12 from column 5, as the terminal shows it.
std::optional<int> valueOnScreen(const std::vector<std::string>& lines) {
  if (lines.size() < 12) return std::nullopt;
  for (const quiz::GlyphKind kind : quiz::glyphKinds) {
    for (int value = 1; value <= quiz::noteValueCount; ++value) {
      const quiz::NoteValueGlyph glyph = quiz::noteValueGlyph(kind, value);
      bool same = true;
      for (std::size_t i = 0; i < 7 && same; ++i) {
        std::string row = platform::utf8ToCp437(lines[i + 5]);
        row.resize(13, ' ');
        std::string expected = platform::utf8ToCp437(glyph[i]);
        expected.resize(9, ' ');
        same = row.substr(0, 4) == "    " && row.substr(4, 9) == expected;
      }
      if (same) return value;
    }
  }
  return std::nullopt;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

TEST(NoteValueEndToEnd, ARunUnderANewTimeLimitLandsInTheNoteValueTable) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(testing::titlePrompt)) << session.screenText();
  session.sendKeys("c");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();

  // Out of range first: a beep and the question again.
  session.sendKeys("s");
  ASSERT_TRUE(session.waitForText("Enter time limit per answer (100-fast   3000-slow):"))
      << session.screenText();
  const int bells = session.bellCount();
  session.sendKeys("3000.5");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
  ASSERT_TRUE(session.waitForNoText("3000.5")) << session.screenText();
  // A fraction is kept; the generous limit keeps a slow machine in time.
  session.sendKeys("2999.5");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();

  session.sendKeys("a");
  for (int question = 1; question <= 20; ++question) {
    SCOPED_TRACE(question);
    // Trailing blanks are not part of the captured rows.
    ASSERT_TRUE(session.waitForText(" " + std::to_string(question) + " .  Enter the time:"))
        << session.screenText();
    ASSERT_TRUE(session.waitForText("(T-32 S-16 E-8 Q-quarter H-HALF W-WHOLE F-Finished)"))
        << session.screenText();
    const std::optional<int> value = valueOnScreen(session.screenLines());
    ASSERT_TRUE(value) << session.screenText();
    const char letter = valueLetters[static_cast<std::size_t>(*value - 1)];
    // Lower case on odd questions: it answers like the capital.
    session.sendKeys(std::string(1, question % 2 == 1 ? static_cast<char>(letter + 32) : letter));
    ASSERT_TRUE(session.waitForText(std::string("YES!  THE ANSWER IS '") + letter + "'.  PRESS ENTER."))
        << session.screenText();
    session.sendKey("Enter");
  }

  ASSERT_TRUE(session.waitForText("Enter your name:")) << session.screenText();
  const std::string screen = session.screenText();
  const std::size_t at = screen.find("YOUR SCORE IS:");
  ASSERT_NE(at, std::string::npos) << screen;
  const std::string shownScore = trimmed(screen.substr(at + 14, screen.find('\n', at) - at - 14));
  session.sendKeys("Crotchet");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("Press ENTER to continue.")) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();

  const std::string table = session.readFile("HIGHALT.DAT");
  ASSERT_EQ(table.size(), 450U);
  EXPECT_EQ(table.substr(0, 25), "Crotchet" + std::string(17, ' '));
  EXPECT_EQ(trimmed(table.substr(25, 10)), shownScore);
  EXPECT_EQ(table.substr(35, 10), " 2999.5   ");
  // Twenty right answers, each within the thirty seconds allowed.
  const float score = std::stof(shownScore);
  EXPECT_GT(score, 0);
  EXPECT_LE(score, 20 * 3000);
  // The rest of the table is as blank as it started.
  EXPECT_EQ(table.substr(45), std::string(405, ' '));
}

}  // namespace
}  // namespace stavorix::e2e
