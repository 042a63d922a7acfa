// SPDX-License-Identifier: GPL-3.0-or-later
// Keys as people type them, through the real program in a real terminal: Alt, modified and unknown
// keys are one key each, a character typed as its glyph is text, Ctrl-L redraws, and bytes that are
// not UTF-8 never end the program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quiz_player.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "support/pty_process.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

const std::string& mainMenu = testing::mainMenuScreen();

using testing::quitPrompt;
using testing::titlePrompt;

// GTEST_SKIP returns from the test itself, so this must stay a macro.
#define SKIP_WITHOUT_TMUX() /* NOLINT(cppcoreguidelines-macro-usage) */ \
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed"

void reachMainMenu(TerminalSession& session) {
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return screen == mainMenu; }))
      << session.screenText();
}

// The private modes that the output turns on (ESC [ ? 1000 ; 1006 h turns on 1000 and 1006).
std::vector<int> modesSetIn(const std::string& output) {
  std::vector<int> modes;
  for (std::size_t at = output.find("\x1b[?"); at != std::string::npos; at = output.find("\x1b[?", at + 1)) {
    const std::size_t end = output.find_first_not_of("0123456789;", at + 3);
    if (end == std::string::npos || output[end] != 'h') continue;
    std::stringstream parameters(output.substr(at + 3, end - at - 3));
    for (std::string mode; std::getline(parameters, mode, ';');) {
      if (!mode.empty()) modes.push_back(std::stoi(mode));
    }
  }
  return modes;
}

// A key sent by its tmux name, or as raw bytes.
struct Press {
  const char* name;   // a tmux key name, or nullptr
  std::string bytes;  // else these bytes
  int keys = 1;       // how many keys they are
};

void send(TerminalSession& session, const Press& press) {
  if (press.name != nullptr) {
    session.sendKey(press.name);
  } else {
    session.sendBytes(press.bytes);
  }
}

// Each key is one the menu does not offer: one bell each, and the menu stays as it is. Were a key
// split into Escape and characters, M-h would open the score pages, M-q the quit screen, and the "1"
// of a sequence the treble clef display.
TEST(KeysEndToEnd, AltModifiedAndUnknownKeysAtTheMenuBeepOnceEach) {
  SKIP_WITHOUT_TMUX();
  const Press presses[] = {
      {"M-x", {}},
      {"M-h", {}},
      {"M-q", {}},
      {"M-1", {}},
      {"C-Left", {}},
      {"C-Right", {}},
      {"S-Up", {}},
      {"M-Up", {}},
      {"C-Home", {}},
      {"C-End", {}},
      {"C-PPage", {}},
      {"C-F1", {}},
      {"S-F1", {}},
      {"M-F1", {}},
      {"C-DC", {}},
      {nullptr, "\x1b[99;9z"},  // one no terminal description knows
      {nullptr, "\x1bOz"},      // SS3 unknown
      // Cut short by the next key's Escape: two keys, at once.
      {nullptr, "\x1b[1\x1b[99;9z", 2},
      {nullptr, "\x1bO1\x1bOz", 2},
  };
  // tmux's own description knows the modified keys; under TERM=screen (the default inside tmux) they
  // are read by the rules.
  for (const char* terminal : {"tmux-256color", "screen"}) {
    SCOPED_TRACE(terminal);
    TerminalSession::Options options;
    options.environment = {{"TERM", terminal}};
    TerminalSession session(options);
    reachMainMenu(session);
    int bells = session.bellCount();
    for (const Press& press : presses) {
      SCOPED_TRACE(press.name != nullptr ? press.name : ::testing::PrintToString(press.bytes));
      send(session, press);
      ASSERT_TRUE(session.waitForBells(bells + press.keys)) << session.screenText();
      bells += press.keys;
      ASSERT_EQ(session.screenText(), mainMenu);
    }
    session.sendKeys("q");
    ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
    EXPECT_EQ(session.bellCount(), bells);
    // The terminal was asked for no reports but the mouse's of the SGR form, which are read whole as
    // no key: no motion, focus, paste or other mouse form.
    for (const int mode : modesSetIn(session.output())) {
      for (const int report : {9, 1001, 1002, 1003, 1004, 1005, 1015, 2004}) EXPECT_NE(mode, report);
    }
  }
}

TEST(KeysEndToEnd, AltQOnTheTitleIsOneRefusedKey) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  const int bells = session.bellCount();
  session.sendKey("M-q");
  ASSERT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
  // Still the title: M then goes on to the menu, where a quit screen would have taken it as text.
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells + 1);
}

TEST(KeysEndToEnd, InAQuizAnAltKeyIsOneTryAndCtrlLNone) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  session.sendKeys("t");
  ASSERT_TRUE(session.waitForText(promptFor(1))) << session.screenText();
  const int row = noteRow(session.screenLines());
  ASSERT_GE(row, 1) << session.screenText();
  const char letter = trebleLetters[static_cast<std::size_t>(row - 1)];
  const std::string lower(1, static_cast<char>(letter + 32));
  // Two wrong tries (Alt with the right letter is not the answer) and two redraws, then the answer:
  // a third try would have revealed it.
  session.sendKey("M-x");
  session.sendKey("C-l");
  session.sendKey("M-" + lower);
  session.sendKey("C-l");
  session.sendKeys(std::string(1, letter));
  ASSERT_TRUE(session.waitForText(std::string("YES!  THE NOTE IS '") + letter + "'.  PRESS ENTER."))
      << session.screenText();
  session.sendKey("Enter");

  // Three wrong keys: the answer is revealed.
  ASSERT_TRUE(session.waitForText(promptFor(2))) << session.screenText();
  session.sendKey("M-x");
  session.sendKey("C-Left");
  session.sendBytes("\x1b[99;9z");
  ASSERT_TRUE(session.waitForText("PRESS ENTER")) << session.screenText();
  EXPECT_EQ(session.screenText().find("YES!"), std::string::npos) << session.screenText();
}

TEST(KeysEndToEnd, CtrlLRestoresAScreenWrittenOverFromOutside) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  const int bells = session.bellCount();
  session.writeToTerminal("\x1b[2J\x1b[5;5HWritten over by another program");
  ASSERT_TRUE(session.waitForText("Written over by another program")) << session.screenText();
  session.sendKey("C-l");
  EXPECT_TRUE(session.waitFor([](const std::string& screen) { return screen == mainMenu; }))
      << session.screenText();
  // No key of the menu: no bell, and the menu goes on taking keys.
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells);
}

// A ranked treble run up to its name prompt, in a directory of blank score files.
void reachNamePrompt(TerminalSession& session) {
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(session));
  ASSERT_NO_FATAL_FAILURE(playTrebleRun(session));
  ASSERT_TRUE(session.waitForText("Enter your name:")) << session.screenText();
}

TEST(KeysEndToEnd, ANameOfGlyphsWithTheCodesOfEditingKeysIsStoredByteForByte) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  ASSERT_NO_FATAL_FAILURE(reachNamePrompt(session));
  // ♪ is 13 (Enter), ← is 27 (Escape): typed, they are text.
  session.sendKeys("Ab\u266Ac\u2190d");
  ASSERT_TRUE(session.waitForText("Enter your name: Ab\u266Ac\u2190d")) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("Press ENTER to continue.")) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  EXPECT_EQ(session.readFile("HIGHTREB.DAT").substr(0, 25), "Ab\rc\033d" + std::string(19, ' '));
  session.sendKeys("h");
  ASSERT_TRUE(session.waitForText("TREBLE CLEF SCORES:")) << session.screenText();
  const auto lines = session.screenLines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_NE(lines[2].find("Ab\u266Ac\u2190d"), std::string::npos) << session.screenText();
}

// A Latin-1 terminal sends é as the one byte E9, which is not UTF-8.
TEST(KeysEndToEnd, BytesThatAreNotUtf8AreOneKeyEachAndNeverEndTheProgram) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  const int bells = session.bellCount();
  for (int i = 0; i < 100; ++i) session.sendBytes("\xe9");
  ASSERT_TRUE(session.waitForBells(bells + 100)) << session.screenText();
  EXPECT_EQ(session.screenText(), mainMenu);
  // A bad byte between keys keeps them: Z beeps, the bad byte beeps, Q opens the quit screen.
  session.sendBytes("Z\xffq");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells + 102);
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.exitStatus(), 0);
}

TEST(KeysEndToEnd, BytesThatAreNotUtf8AtTheNamePromptAreTextAndTheScoreIsStored) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  ASSERT_NO_FATAL_FAILURE(reachNamePrompt(session));
  session.sendKeys("Ann");
  for (int i = 0; i < 100; ++i) session.sendBytes("\xe9");
  ASSERT_TRUE(session.waitForText("Enter your name: Ann" + std::string(60, '?'))) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("Press ENTER to continue.")) << session.screenText();
  const std::string table = session.readFile("HIGHTREB.DAT");
  ASSERT_EQ(table.size(), 450U);
  EXPECT_EQ(table.substr(0, 25), "Ann" + std::string(22, '?'));
  EXPECT_NE(table.substr(25, 10), std::string(10, ' ')) << "no score stored";
  session.sendKey("Enter");
  EXPECT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
}

// Letters beyond ASCII are no choice at the menu, whole or with their bytes apart: one bell each, and
// the menu stays. Folded twice, é would have opened the bass quiz, ö the treble quiz, ü the
// note-value quiz, ê the score pages, â the clear menu, ô the time limit and æ the quit screen.
TEST(KeysEndToEnd, LettersBeyondAsciiAtTheMenuBeepOnceEachWholeOrSplit) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  int bells = session.bellCount();
  for (const std::string letter :
       {"\u00e9", "\u00f6", "\u00fc", "\u00ea", "\u00e2", "\u00f4", "\u00e6", "\u00c5"}) {
    SCOPED_TRACE(letter);
    session.sendBytes(letter);
    ASSERT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
    ++bells;
    session.sendBytes(letter.substr(0, 1));
    session.sendBytes(letter.substr(1));
    ASSERT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
    ++bells;
    ASSERT_EQ(session.screenText(), mainMenu);
  }
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells);
}

// The terminal's own reports are no keys at the menu (a mouse report would have opened the printout
// with its "!", an OSC answer the bass quiz with the b of "rgb"); a paste is its characters, each one
// key, and its marks none.
TEST(KeysEndToEnd, ReportsAndAPastesMarksAreNoKeysAtTheMenu) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  const int bells = session.bellCount();
  for (const std::string reports : {
           "\x1b[M !!",                             // an X10 mouse report
           "\x1b[<0;10;5M\x1b[<0;10;5m",            // SGR mouse, pressed and let go
           "\x1b]11;rgb:0000/0000/0000\x07",        // an OSC answer
           "\x1bP1$r0m\x1b\\",                      // a DCS answer
           "\x1b[?1;2c\x1b[>41;380;0c\x1b[12;40R",  // device attributes, the cursor's place
       }) {
    SCOPED_TRACE(::testing::PrintToString(reports));
    session.sendBytes(reports);
  }
  // A key the menu refuses after them: the only bell, so none of them was a key.
  session.sendKeys("z");
  ASSERT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
  EXPECT_EQ(session.screenText(), mainMenu);
  session.sendBytes("\x1b[200~zz\x1b[201~");
  ASSERT_TRUE(session.waitForBells(bells + 3)) << session.screenText();
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  // Pasted at the quit prompt: the characters, and nothing of the marks.
  session.sendBytes("\x1b[200~ab\x1b[201~");
  EXPECT_TRUE(session.waitForText(std::string(quitPrompt) + "ab")) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells + 3);
}

// Escape pressed twice in quick succession is two refused keys; with a sequence after the second it
// is Alt with that key (rxvt's Alt+Up), one.
TEST(KeysEndToEnd, EscapeTwiceIsTwoKeysUnlessASequenceFollows) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  const int bells = session.bellCount();
  session.sendBytes("\x1b\x1b");
  ASSERT_TRUE(session.waitForBells(bells + 2)) << session.screenText();
  session.sendBytes("\x1b\x1b[A");
  ASSERT_TRUE(session.waitForBells(bells + 3)) << session.screenText();
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells + 3);
}

// In a line entry, Escape and a letter typed 30 ms after it (within the Escape delay, so the terminal
// sends what Alt with the letter sends) are both keys: the line is wiped and holds the letter.
// Elsewhere the two stay one Alt key (AltModifiedAndUnknownKeysAtTheMenuBeepOnceEach).
TEST(KeysEndToEnd, EscapeThenALetterSoonAfterInTheQuitPromptWipesTheLineAndTypesTheLetter) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  session.sendKeys("abc");
  ASSERT_TRUE(session.waitForText(std::string(quitPrompt) + "abc")) << session.screenText();
  const int bells = session.bellCount();
  for (const char* letter : {"x", "Y"}) {
    SCOPED_TRACE(letter);
    session.sendBytes("\x1b");
    std::this_thread::sleep_for(30ms);
    session.sendBytes(letter);
    ASSERT_TRUE(session.waitFor([&](const std::string&) {
      const auto lines = session.screenLines();
      return lines.size() >= 22 && lines[21] == std::string(27, ' ') + std::string(quitPrompt) + letter;
    })) << session.screenText();
  }
  // Together in one write, as a terminal sends Alt+z: the same.
  session.sendBytes("\x1bz");
  ASSERT_TRUE(session.waitForText(std::string(quitPrompt) + "z")) << session.screenText();
  const auto lines = session.screenLines();
  ASSERT_GE(lines.size(), 22U) << session.screenText();
  EXPECT_EQ(lines[21], std::string(27, ' ') + std::string(quitPrompt) + "z");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.bellCount(), bells);
}

// The number of bells in what the program wrote, from `from` on.
int bellsIn(const std::string& output, std::size_t from) {
  return static_cast<int>(std::count(output.begin() + static_cast<std::ptrdiff_t>(from), output.end(), '\a'));
}

// Over a link that passes the bytes on one by one, about 60 ms apart: split, Down would have opened
// the bass quiz with its B, F5 the treble display with its 1, and ä been two "?". Each key is one
// key while its gaps stay within the Escape delay; on a machine so loaded that a gap grows past it, a
// key is Escape and one unknown key, never a letter or a digit (the decoder's table test holds the
// exact rule, with the times given). So: one bell or two for each, and the menu still there.
TEST(KeysEndToEnd, KeysWhoseBytesComeApartNeverActAsTheirLettersOrDigits) {
  const testing::TempDir directory("stavorix-slow-link");
  testing::writeWholeFile(directory.path() / "asound.conf", "# no sound devices: beeps are bells\n");
  testing::PtyProcess program(TerminalSession::programPath(), directory.path(),
                              directory.path() / "asound.conf");
  ASSERT_TRUE(program.waitFor("monitor type", 0, 10s)) << program.output();
  std::size_t from = program.output().size();
  program.send("m");
  ASSERT_TRUE(program.waitFor("Q- Quit program", from, 10s)) << program.output();
  from = program.output().size();
  const struct {
    const char* name;
    std::string bytes;
    int mostBells;  // a character beyond ASCII cannot split into an Escape
  } keys[] = {{"Down", "\x1b[B", 2},
              {"Down, keypad form", "\x1bOB", 2},
              {"F5", "\x1b[15~", 2},
              {"\u00e4", "\xc3\xa4", 1}};
  int fewest = 0;
  int most = 0;
  for (const auto& key : keys) {
    for (const char byte : key.bytes) {
      program.send(std::string_view(&byte, 1));
      std::this_thread::sleep_for(60ms);
      program.drain();
    }
    ++fewest;
    most += key.mostBells;
  }
  // Still the menu: Q opens the quit screen (in a quiz or a display it would not), and every key
  // before it has been taken by then.
  program.send("q");
  ASSERT_TRUE(program.waitFor("conclude program", from, 10s)) << program.output().substr(from);
  EXPECT_GE(bellsIn(program.output(), from), fewest) << program.output().substr(from);
  EXPECT_LE(bellsIn(program.output(), from), most) << program.output().substr(from);
}

// Reads what the program writes to the terminal until it contains the text; false after the timeout.
bool readUntil(int terminal, std::string& output, std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// The program on a terminal of the test's own, which the test then closes. It is not the program's
// controlling terminal, so no SIGHUP comes: only reading can find that the terminal has gone.
TEST(KeysEndToEnd, ATerminalThatGoesAwayEndsTheProgramAsAHangUp) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // The program must not hold this side open too, or closing it would hang nothing up.
  ASSERT_EQ(fcntl(terminal, F_SETFD, FD_CLOEXEC), 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string side = ptsname(terminal);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(terminal, TIOCSWINSZ, &size);
  const testing::TempDir directory("stavorix-hangup");
  testing::writeWholeFile(directory.path() / "asound.conf", "# no sound devices\n");
  testing::ChildOptions options;
  options.terminal = side;
  options.workDir = directory.path();
  options.environment = {
      {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"ALSA_CONFIG_PATH", directory / "asound.conf"}};
  const pid_t child = testing::startChild({TerminalSession::programPath()}, options);
  std::string output;
  EXPECT_TRUE(readUntil(terminal, output, "monitor type", 5s)) << output;
  ASSERT_EQ(write(terminal, "m", 1), 1);
  EXPECT_TRUE(readUntil(terminal, output, "MAIN MENU", 5s)) << output;
  close(terminal);
  // The program's own status: one killed by the signal would read as -1.
  EXPECT_EQ(testing::waitChild(child, 5s), 128 + SIGHUP);
}

}  // namespace
}  // namespace stavorix::e2e
