// SPDX-License-Identifier: GPL-3.0-or-later
// What the program sends to the terminal, byte for byte, read in a bare pseudo-terminal (no tmux in
// between): how little a typed letter and a new question cost, and that the colours shown do not
// depend on the terminal's own default colours.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "quiz_player.h"
#include "support/file_text.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/virtual_terminal.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

using testing::PtyProcess;
using testing::VirtualTerminal;
using namespace std::chrono_literals;

constexpr int rows = 25;
constexpr int columns = 80;

// The program in a pseudo-terminal, its output fed to two terminals on paper: one grey on black by
// default, one black on white.
class Watched {
 public:
  Watched() : process_(TerminalSession::programPath(), workDir(), alsaConfig()) {}

  static std::filesystem::path workDir() { return root().path(); }
  static std::filesystem::path alsaConfig() { return root().path() / "asound.conf"; }

  // Reads until `text` is on the screen; false after a generous timeout.
  bool waitForText(std::string_view text) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline;) {
      if (screenHas(text)) return true;
      take(100ms);
    }
    return screenHas(text);
  }
  // Types the keys and reads what comes of them until the program has been quiet for a while; the
  // number of bytes.
  std::size_t sendAndCount(std::string_view keys) { return sendAndRead(keys).size(); }
  // The same, with the bytes themselves, escapes written as \e.
  std::string sendAndRead(std::string_view keys) {
    take(0ms);
    const std::size_t before = process_.output().size();
    process_.send(keys);
    take(2s);  // the first bytes
    while (take(200ms)) {
    }
    return process_.output().substr(before);
  }
  void send(std::string_view keys) { process_.send(keys); }

  const VirtualTerminal& greyOnBlack() const { return greyOnBlack_; }
  const VirtualTerminal& blackOnWhite() const { return blackOnWhite_; }
  std::string screenText() const {
    std::string out;
    for (int r = 0; r < rows; ++r) out += greyOnBlack_.rowText(r) + "\n";
    return out;
  }

 private:
  static testing::TempDir& root() {
    static testing::TempDir dir("stavorix-output");
    static const bool written = [] {
      testing::writeWholeFile(dir.path() / "asound.conf", "# no sound devices\n");
      return true;
    }();
    (void)written;
    return dir;
  }
  bool screenHas(std::string_view text) const { return screenText().find(text) != std::string::npos; }
  // Feeds both terminals what has come; false when nothing came within the wait.
  bool take(std::chrono::milliseconds wait) {
    const std::size_t before = process_.output().size();
    const bool got = process_.readSome(wait);
    const std::string_view fresh = std::string_view(process_.output()).substr(before);
    greyOnBlack_.feed(fresh);
    blackOnWhite_.feed(fresh);
    return got;
  }

  PtyProcess process_;
  VirtualTerminal greyOnBlack_{rows, columns, 7, 0};
  VirtualTerminal blackOnWhite_{rows, columns, 0, 7};
};

// Every cell shows the same on both terminals, and every background is the screens' black.
void expectSameOnBothTerminals(const Watched& watched) {
  int differing = 0;
  int notBlack = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const VirtualTerminal::Cell& a = watched.greyOnBlack().at(r, c);
      const VirtualTerminal::Cell& b = watched.blackOnWhite().at(r, c);
      if (!testing::looksSame(a, b)) ++differing;
      if (!b.reverse && b.background != 0) ++notBlack;
    }
  }
  EXPECT_EQ(differing, 0) << watched.screenText();
  EXPECT_EQ(notBlack, 0) << watched.screenText();
}

std::size_t utf8Length(char32_t glyph) { return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : 3; }

TEST(TerminalOutput, ATypedKeyCostsAtMostFourBytes) {
  Watched watched;
  ASSERT_TRUE(watched.waitForText("Enter monitor type")) << watched.screenText();
  watched.send("c");
  ASSERT_TRUE(watched.waitForText("Q- Quit program")) << watched.screenText();
  watched.send("q");
  ASSERT_TRUE(watched.waitForText("Press ENTER to conclude program")) << watched.screenText();
  const struct {
    const char* name;
    std::string_view key;
    std::string_view shown;  // what the typed line then holds, after the prompt
  } cases[] = {
      {"a letter", "a", "a"},
      {"another", "b", "ab"},
      {"Backspace", "\x7f", "a"},
      {"Backspace to the start", "\x7f", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t bytes = watched.sendAndCount(c.key);
    EXPECT_GE(bytes, 1U);
    EXPECT_LE(bytes, 4U);
    EXPECT_NE(watched.screenText().find("conclude program" + std::string(c.shown) + "\n"), std::string::npos)
        << watched.screenText();
  }
  expectSameOnBothTerminals(watched);
}

TEST(TerminalOutput, ANewQuestionCostsLittleMoreThanTheGlyphsThatChange) {
  Watched watched;
  ASSERT_TRUE(watched.waitForText("Enter monitor type")) << watched.screenText();
  expectSameOnBothTerminals(watched);
  watched.send("c");
  ASSERT_TRUE(watched.waitForText("Q- Quit program")) << watched.screenText();
  expectSameOnBothTerminals(watched);
  watched.send("t");
  for (int question = 1; question <= 3; ++question) {
    SCOPED_TRACE(question);
    ASSERT_TRUE(watched.waitForText(promptFor(question))) << watched.screenText();
    std::vector<std::string> lines;
    lines.reserve(rows);
    for (int r = 0; r < rows; ++r) lines.push_back(watched.greyOnBlack().rowText(r));
    const int row = noteRow(lines);
    ASSERT_GE(row, 1) << watched.screenText();
    const char letter = trebleLetters[static_cast<std::size_t>(row - 1)];
    watched.send(std::string(1, letter));
    ASSERT_TRUE(watched.waitForText("PRESS ENTER.")) << watched.screenText();
    expectSameOnBothTerminals(watched);

    const VirtualTerminal before = watched.greyOnBlack();
    const std::string sent = watched.sendAndRead("\r");
    const std::size_t bytes = sent.size();
    ASSERT_TRUE(watched.waitForText(promptFor(question + 1))) << watched.screenText();
    // What changed: its glyphs' bytes, the least any terminal program sends for them, and the runs of
    // changed cells in a row, each of which costs a cursor move and perhaps a colour.
    std::size_t glyphBytes = 0;
    int runs = 0;
    for (int r = 0; r < rows; ++r) {
      bool inRun = false;
      for (int c = 0; c < columns; ++c) {
        const bool changed = !testing::looksSame(before.at(r, c), watched.greyOnBlack().at(r, c));
        if (changed) glyphBytes += utf8Length(watched.greyOnBlack().at(r, c).glyph);
        if (changed && !inRun) ++runs;
        inRun = changed;
      }
    }
    ASSERT_GT(runs, 0) << watched.screenText();
    // Moves and colours within a fifth of the glyphs' bytes: nothing is sent twice, no colour is
    // reset and set again, no row drawn whole, and the runs in one colour are drawn together.
    EXPECT_LE(bytes * 5, glyphBytes * 6)
        << runs << " runs of changed cells, " << glyphBytes << " bytes of glyphs, " << bytes
        << " sent: " << ::testing::PrintToString(sent);
    expectSameOnBothTerminals(watched);
  }
}

}  // namespace
}  // namespace stavorix::e2e
