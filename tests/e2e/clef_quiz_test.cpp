// A treble run of 20 questions played through a real terminal: the note is read off the screen, like a
// student would, and answered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

// The letter of each screen row of the treble staff, row 1 first (C6 on the second ledger line above
// down to F3 on the third ledger line below).
constexpr std::string_view trebleLetters = "CBAGFEDCBAGFEDCBAGF";

// A row of the screen as one character per column (the picture's characters take several bytes).
std::u32string columnsOf(const std::string& utf8) {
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
int noteRow(const std::vector<std::string>& lines) {
  for (std::size_t row = 0; row < lines.size() && row < 19; ++row) {
    const std::u32string columns = columnsOf(lines[row]);
    if (columns.size() >= 50 && columns.substr(47, 3) == U"\u2588\u2588\u2588")
      return static_cast<int>(row) + 1;
  }
  return 0;
}

std::string promptFor(int question) {
  return " " + std::to_string(question) + " . Name the note (or Q to quit):";
}

TEST(ClefQuizEndToEnd, ATrebleRunOfTwentyQuestionsReachesTheScore) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  TerminalSession session;
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  session.sendKeys("t");

  for (int question = 1; question <= 20; ++question) {
    SCOPED_TRACE(question);
    ASSERT_TRUE(session.waitForText(promptFor(question))) << session.screenText();
    const int row = noteRow(session.screenLines());
    ASSERT_GE(row, 1) << session.screenText();
    const char letter = trebleLetters[static_cast<std::size_t>(row - 1)];
    // Lower case on even questions: it answers like the capital.
    session.sendKeys(std::string(1, question % 2 == 0 ? static_cast<char>(letter + 32) : letter));
    ASSERT_TRUE(session.waitForText(std::string("YES!  THE NOTE IS '") + letter + "'.  PRESS ENTER."))
        << session.screenText();
    session.sendKey("Enter");
  }

  ASSERT_TRUE(session.waitForText("YOUR SCORE IS:")) << session.screenText();
  const std::string screen = session.screenText();
  const std::size_t at = screen.find("YOUR SCORE IS:") + 14;
  const float score = std::stof(screen.substr(at));
  // Twenty right answers, each a fraction of the ten seconds allowed.
  EXPECT_GT(score, 20 * 2000);
  EXPECT_LE(score, 20 * 3000);
}

}  // namespace
}  // namespace stavorix::e2e
