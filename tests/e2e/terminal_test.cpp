// SPDX-License-Identifier: GPL-3.0-or-later
// The program in a real terminal: what it draws, how it beeps, how it ends and what it leaves behind.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "first_run.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "support/screen_text.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

const std::string& mainMenu = testing::mainMenuScreen();

using testing::quitPrompt;
using testing::titlePrompt;

// The program started by a script that records the terminal settings before and after it and its
// exit status, so that a test can see how it left the terminal; tmux says whether the window is on
// its alternate screen, shows the cursor, is in keypad mode (cursor keys, keypad) and reports the
// mouse afterwards (`screen-after`, screenGivenBack: the normal screen, the cursor shown, the rest
// off).
// `preload`: a library to preload into the program.
const std::string screenGivenBack = "010000\n";

TerminalSession::Options recordedRun(const std::string& preload = {}) {
  TerminalSession::Options options;
  const std::string environment =
      preload.empty()
          ? std::string()
          : "export ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=" + preload + "; ";
  options.script = R"(trap : INT
stty -a > stty-before
sh -c 'echo $$ > "$STAVORIX_PID_FILE"; )" +
                   environment + R"(exec "$STAVORIX"'
echo $? > status
tmux display-message -p '#{alternate_on}#{cursor_flag}#{keypad_cursor_flag}#{keypad_flag}#{mouse_standard_flag}#{mouse_sgr_flag}' > screen-after
stty -a > stty-after)";
  return options;
}

// GTEST_SKIP returns from the test itself, so this must stay a macro.
#define SKIP_WITHOUT_TMUX() /* NOLINT(cppcoreguidelines-macro-usage) */ \
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed"

TEST(Terminal, DrawsTheMainMenuExactly) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  EXPECT_TRUE(session.waitFor([](const std::string& screen) { return screen == mainMenu; }))
      << session.screenText();
}

TEST(Terminal, DrawsTheMenuOnTerminalsOfFewerColours) {
  SKIP_WITHOUT_TMUX();
  // 256 colours (the bright ones are the terminal's), 8 colours (bright is bold), none at all.
  for (const char* type : {"tmux-256color", "tmux", "vt100"}) {
    SCOPED_TRACE(type);
    TerminalSession::Options options;
    options.environment = {{"TERM", type}};
    TerminalSession session(options);
    reachMainMenu(session);
    EXPECT_TRUE(session.waitFor([](const std::string& screen) { return screen == mainMenu; }))
        << session.screenText();
    ASSERT_TRUE(testing::quitFromMainMenu(session));
  }
}

TEST(Terminal, DrawsTheGlyphsInAnyLocale) {
  SKIP_WITHOUT_TMUX();
  // Under cron or a bare login the locale is often C or none; the picture must still be drawn, not
  // "?"s. A UTF-8 locale that is not installed here is still UTF-8.
  const std::vector<std::pair<std::string, std::string>> settings[] = {
      {{"LANG", "C.UTF-8"}},
      {{"LANG", "C"}},
      {{"LANG", "POSIX"}},
      {{"LANG", ""}},
      {{"LANG", "en_US.ISO-8859-1"}, {"LC_ALL", "C"}},
      {{"LANG", "xx_YY.utf8"}},
  };
  for (const auto& environment : settings) {
    std::string shown;
    for (const auto& [name, value] : environment) shown.append(name).append("=").append(value).append(" ");
    SCOPED_TRACE(shown);
    TerminalSession::Options options;
    options.environment = environment;
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
    EXPECT_TRUE(session.waitForText("\u2592  \u2592  \u2592")) << session.screenText();
    EXPECT_EQ(session.screenText().find('?'), std::string::npos) << session.screenText();
  }
}

TEST(Terminal, AKeyTheMenuDoesNotOfferRingsOneBell) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  const int before = session.bellCount();
  session.sendKeys("Z");
  ASSERT_TRUE(session.waitForBells(before + 1)) << session.output();
  // What the program does after the beep shows that nothing else was rung in between.
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  EXPECT_EQ(session.bellCount(), before + 1);
}

TEST(Terminal, KeysWithoutACharacterArriveWholeAtTheMenu) {
  SKIP_WITHOUT_TMUX();
  // Each is one key the menu does not offer: one bell. Were a sequence such as ESC [ 1 ~ read byte by
  // byte, its "1" would open the treble clef display.
  TerminalSession session;
  reachMainMenu(session);
  int bells = session.bellCount();
  for (const char* name : {"Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC", "F1",
                           "F5", "F10", "F11", "F12", "BTab", "Escape"}) {
    SCOPED_TRACE(name);
    session.sendKey(name);
    ASSERT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
    ++bells;
  }
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells);
}

TEST(Terminal, QuitLeavesTheLastScreenAndTheTerminalAsFound) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session(recordedRun());
  reachMainMenu(session);
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  // Characters beyond ASCII are read as CP437 and drawn back as their glyphs; one without a CP437
  // code is echoed as "?".
  session.sendKeys("bye \u00C7\u2592\u00DF\u25A0\u20AC");
  ASSERT_TRUE(session.waitForText(std::string(quitPrompt) + "bye \u00C7\u2592\u00DF\u25A0?"))
      << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.readFile("status"), "0\n");
  EXPECT_FALSE(session.readFile("stty-before").empty());
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
  // The quit screen is still there, on row 22, with the shell's own output after it.
  const auto lines = session.screenLines();
  ASSERT_GE(lines.size(), 22U) << session.screenText();
  EXPECT_EQ(lines[21], std::string(27, ' ') + std::string(quitPrompt) + "bye \u00C7\u2592\u00DF\u25A0?")
      << session.screenText();
}

TEST(Terminal, EndsAtOnceOnABreakOrASignal) {
  SKIP_WITHOUT_TMUX();
  const struct {
    const char* how;
    int signal;   // 0: Ctrl-C typed
    bool atMenu;  // else during the title animation, which never waits
    int status;
  } cases[] = {
      {"Ctrl-C at the menu", 0, true, 128 + SIGINT},
      {"Ctrl-C on the title", 0, false, 128 + SIGINT},
      {"SIGTERM at the menu", SIGTERM, true, 128 + SIGTERM},
      {"SIGTERM on the title", SIGTERM, false, 128 + SIGTERM},
      {"SIGHUP at the menu", SIGHUP, true, 128 + SIGHUP},
      // A crash gives the terminal back before the default action ends the program.
      {"SIGSEGV at the menu", SIGSEGV, true, 128 + SIGSEGV},
      {"SIGABRT at the menu", SIGABRT, true, 128 + SIGABRT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TerminalSession session(recordedRun());
    if (c.atMenu) {
      reachMainMenu(session);
    } else {
      ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
    }
    const auto sent = std::chrono::steady_clock::now();
    if (c.signal == 0) {
      session.sendKey("C-c");
    } else {
      ASSERT_TRUE(session.signalProgram(c.signal));
    }
    // The title never waits for a key and the menu waits for one that never comes: the end is the
    // signal's alone.
    ASSERT_TRUE(session.waitForExit(30s)) << session.screenText();
    testing::noteIfSlow(c.how, std::chrono::steady_clock::now() - sent, 1s);
    EXPECT_EQ(session.readFile("status"), std::to_string(c.status) + "\n");
    EXPECT_FALSE(session.readFile("stty-before").empty());
    EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
    EXPECT_EQ(session.readFile("screen-after"), screenGivenBack);
  }
}

// What the program writes on stderr once it has given the terminal back (here: that the answer log
// could not be written) starts at the left edge of the row below the last screen's lowest row with
// something on it: on a terminal with an alternate screen, below the last screen printed again on the
// normal screen; on one without (linux, vt100), below the screen that stays.
TEST(Terminal, WhatTheEndWritesOnStderrStartsAtTheLeftBelowTheLastScreen) {
  SKIP_WITHOUT_TMUX();
  for (const char* type : {"xterm-256color", "linux", "vt100"}) {
    SCOPED_TRACE(type);
    TerminalSession::Options options;
    options.environment = {{"TERM", type}};
    options.script = R"("$STAVORIX" --log "$PWD/no-such-directory/answers.csv")";
    TerminalSession session(options);
    reachMainMenu(session);
    // A question left with the quit key: its line cannot be logged.
    session.sendKeys("t");
    ASSERT_TRUE(session.waitForText("Name the note")) << session.screenText();
    session.sendKeys("q");
    ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
    session.sendKeys("q");
    ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
    session.sendKeys("bye");
    ASSERT_TRUE(session.waitForText(std::string(quitPrompt) + "bye")) << session.screenText();
    session.sendKey("Enter");
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    ASSERT_TRUE(session.waitForText("could not write the answer log")) << session.screenText();
    const auto lines = session.screenLines();
    ASSERT_GE(lines.size(), 23U) << session.screenText();
    EXPECT_EQ(lines[21], std::string(27, ' ') + std::string(quitPrompt) + "bye") << session.screenText();
    EXPECT_EQ(lines[22].rfind("stavorix: could not write the answer log", 0), 0U) << session.screenText();
  }
}

// A failure no part of the program expects (here the allocator refusing, through a preloaded shim)
// ends it once the terminal is given back: one line on stderr and status 1.
TEST(Terminal, AnUnexpectedFailureEndsWithOneMessageAndTheTerminalAsFound) {
  SKIP_WITHOUT_TMUX();
  TerminalSession::Options options;
  options.script = R"(stty -a > stty-before
sh -c 'echo $$ > "$STAVORIX_PID_FILE"; export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
LD_PRELOAD=)" STAVORIX_BAD_ALLOC_SHIM R"( exec "$STAVORIX" 2> stderr'
echo $? > status
stty -a > stty-after)";
  TerminalSession session(options);
  reachMainMenu(session);
  testing::writeWholeFile(session.workDir() / "bad-alloc-now", "");
  session.sendKeys("h");  // the score pages: the next allocation fails
  ASSERT_TRUE(session.waitForExit(30s)) << session.screenText();
  EXPECT_EQ(session.readFile("status"), "1\n");
  EXPECT_EQ(session.readFile("stderr"), "stavorix: stopped by an unexpected failure: std::bad_alloc\n");
  EXPECT_FALSE(session.readFile("stty-before").empty());
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
}

TEST(Terminal, ACrashOnAFullStackStillGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  // The shim overflows the program's stack when Ctrl-] is read: the crash handler must run on a
  // stack of its own to put anything back.
  TerminalSession session(recordedRun(STAVORIX_OVERFLOW_SHIM));
  reachMainMenu(session);
  session.sendKey("C-]");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.readFile("status"), std::to_string(128 + SIGSEGV) + "\n");
  EXPECT_FALSE(session.readFile("stty-before").empty());
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
  EXPECT_EQ(session.readFile("screen-after"), screenGivenBack);
}

TEST(Terminal, RefusesToRunWithoutATerminal) {
  // Input from /dev/null, output to a pipe: no terminal to draw on.
  const auto [status, said] = testing::runCapturingOutput({TerminalSession::programPath()});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "stavorix: standard input and output must be a terminal\n");
}

TEST(Terminal, SaysSoWhenTheTerminalTypeIsUnknown) {
  SKIP_WITHOUT_TMUX();
  TerminalSession::Options options;
  options.environment = {{"TERM", "no-such-terminal"}};
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.exitStatus(), 1);
  EXPECT_TRUE(session.waitForText("stavorix: cannot drive this terminal")) << session.screenText();
}

TEST(Terminal, ASmallWindowShowsANoticeUntilItIsLargeEnough) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  session.resize(60, 20);
  ASSERT_TRUE(session.waitForText("please make it larger")) << session.screenText();
  EXPECT_EQ(session.screenText().find("MAIN MENU"), std::string::npos) << session.screenText();
  // Keys typed meanwhile do nothing: the user cannot see what they would act on.
  session.sendKeys("q");
  session.resize(79, 25);
  ASSERT_TRUE(session.waitForText("79 columns and 25 rows")) << session.screenText();
  session.resize(80, 25);
  EXPECT_TRUE(session.waitFor([](const std::string& screen) { return screen == mainMenu; }))
      << session.screenText();
  // Larger than needed: the screen stays at the top left, the rest blank.
  session.resize(100, 30);
  EXPECT_TRUE(session.waitFor([](const std::string& screen) { return screen == mainMenu + "\n\n\n\n\n"; }))
      << session.screenText();
  session.sendKeys("q");
  EXPECT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
}

TEST(Terminal, StartsInASmallWindowWithTheNotice) {
  SKIP_WITHOUT_TMUX();
  TerminalSession::Options options;
  options.columns = 70;
  options.rows = 20;
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText("70 columns and 20 rows")) << session.screenText();
  session.resize(80, 25);
  EXPECT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
}

TEST(Terminal, BlinkingTextBlinks) {
  SKIP_WITHOUT_TMUX();
  // The title's arrows are light grey plus 16; the prompt between them is plain light grey.
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  const std::string screen = session.screenWithAttributes();
  const auto arrow = screen.find("---->");
  const auto prompt = screen.find(titlePrompt);
  ASSERT_NE(arrow, std::string::npos) << screen;
  ASSERT_NE(prompt, std::string::npos) << screen;
  const auto lineStart = screen.rfind('\n', arrow) + 1;
  EXPECT_NE(screen.substr(lineStart, arrow - lineStart).find("\x1b[5m"), std::string::npos) << screen;
  // Blinking is switched off again before the prompt.
  EXPECT_NE(screen.substr(arrow, prompt - arrow).find("\x1b[0m"), std::string::npos) << screen;
}

TEST(Terminal, SuspendsOnCtrlZAndRedrawsOnFg) {
  SKIP_WITHOUT_TMUX();
  TerminalSession::Options options;
  options.script = R"(PS1='shell> ' exec bash --norc --noprofile -i)";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText("shell>")) << session.screenText();
  // A list stopped with Ctrl-Z is not taken up again after fg: one command at a time.
  session.sendKeys("stty -a > stty-before; \"$STAVORIX\"");
  session.sendKey("Enter");
  reachMainMenu(session);
  session.sendKey("C-z");
  ASSERT_TRUE(session.waitForText("Stopped")) << session.screenText();
  EXPECT_EQ(session.screenText().find("MAIN MENU"), std::string::npos) << session.screenText();
  session.sendKeys("fg");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return screen == mainMenu; }))
      << session.screenText();
  // Still answering keys after coming back.
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("shell>")) << session.screenText();  // the program's screen has none
  // The line's last command writes a file: once it is there, what the line wrote before is complete.
  session.sendKeys("echo $? > status; stty -a > stty-after; echo > done");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForFile("done", 10s)) << session.screenText();
  EXPECT_EQ(session.readFile("status"), "0\n");
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
}

}  // namespace
}  // namespace stavorix::e2e
