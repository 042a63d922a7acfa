// SPDX-License-Identifier: GPL-3.0-or-later
// The program in the terminals and the ways it is started in everyday use: the window's size, the
// terminal types it refuses, NO_COLOR, and a start in the background or a stop by the shell.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_session.h"
#include "support/screen_text.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

using testing::quitPrompt;
using testing::titlePrompt;

// GTEST_SKIP returns from the test itself, so this must stay a macro.
#define SKIP_WITHOUT_TMUX() /* NOLINT(cppcoreguidelines-macro-usage) */ \
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed"

// The main menu as a 24-row window shows it: the model's 25th row is blank and not drawn.
std::string mainMenuIn24Rows() {
  const std::string& menu = testing::mainMenuScreen();
  return menu.substr(0, menu.rfind('\n'));
}

// A line of /proc/<pid>/status ("State", "SigCgt" ...) without its name; empty when the process is
// gone.
std::string processStatus(int pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(std::string(field) + ":", 0) == 0) {
      const auto value = line.find_first_not_of(" \t", field.size() + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
  }
  return {};
}

// The program has ended: its process is gone, or a zombie that its shell has yet to collect.
bool processEnded(int pid) {
  const std::string state = processStatus(pid, "State");
  return state.empty() || state[0] == 'Z' || state[0] == 'X';
}

// The program sleeps with its signal handlers in place: it has come as far as its wait for the
// foreground (or for a key), and SIGTERM would be taken by it.
bool waitingWithHandlers(int pid) {
  const std::string state = processStatus(pid, "State");
  const std::string caught = processStatus(pid, "SigCgt");
  if (state.empty() || state[0] != 'S' || caught.empty()) return false;
  const unsigned long long mask = std::stoull(caught, nullptr, 16);
  return (mask & (1ULL << (SIGTERM - 1))) != 0 && (mask & (1ULL << (SIGHUP - 1))) != 0;
}

// Whether any Select Graphic Rendition sequence in the text sets a colour (foreground or background,
// of 8, 16, 256 or direct colours, or the default colours).
bool setsColour(std::string_view text) {
  for (std::size_t at = text.find("\x1b["); at != std::string_view::npos; at = text.find("\x1b[", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    if (end >= text.size() || text[end] != 'm') continue;
    std::stringstream parameters(std::string(text.substr(at + 2, end - at - 2)));
    for (std::string parameter; std::getline(parameters, parameter, ';');) {
      if (parameter.empty()) continue;
      const int value = std::stoi(parameter);
      if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107)) return true;
    }
  }
  return false;
}

TEST(TerminalWindow, EightyByTwentyFourShowsTheTitleAndTheMenu) {
  SKIP_WITHOUT_TMUX();
  TerminalSession::Options options;
  options.columns = 80;
  options.rows = 24;
  TerminalSession session(options);
  // The title uses row 24 (the lower border) and row 1 (the upper): all of it is in view, unscrolled.
  ASSERT_TRUE(session.waitFor([](const std::string& screen) {
    std::vector<std::string> lines;
    std::stringstream in(screen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines.size() == 24 && lines[0].find("\u2592  \u2592") != std::string::npos &&
           lines[20].find(titlePrompt) != std::string::npos && lines[22].find("vH.1") != std::string::npos &&
           lines[23].find("\u2592  \u2592") != std::string::npos;
  })) << session.screenText();
  EXPECT_EQ(session.screenText().find("needs a window"), std::string::npos) << session.screenText();
  session.sendKeys("m");
  EXPECT_TRUE(session.waitFor([](const std::string& screen) { return screen == mainMenuIn24Rows(); }))
      << session.screenText();
  ASSERT_TRUE(testing::quitFromMainMenu(session));
}

TEST(TerminalWindow, BelowEightyByTwentyFourTheNoticeSaysHowToEnd) {
  SKIP_WITHOUT_TMUX();
  const struct {
    int columns;
    int rows;
  } cases[] = {{79, 24}, {80, 23}};
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    SCOPED_TRACE(size);
    TerminalSession::Options options;
    options.columns = c.columns;
    options.rows = c.rows;
    TerminalSession session(options);
    ASSERT_TRUE(
        session.waitForText(std::to_string(c.columns) + " columns and " + std::to_string(c.rows) + " rows"))
        << session.screenText();
    const std::string notice = session.screenText();
    EXPECT_NE(notice.find("80 columns and 24 rows"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Ctrl-C ends the program"), std::string::npos) << notice;
    EXPECT_EQ(notice.find(titlePrompt), std::string::npos) << notice;
    // As large as needed, the program shows.
    session.resize(80, 24);
    ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
    // And what the notice says holds.
    session.resize(c.columns, c.rows);
    ASSERT_TRUE(session.waitForText("Ctrl-C ends the program")) << session.screenText();
    session.sendKey("C-c");
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 128 + SIGINT);
  }
}

// Runs the program after the sh lines of `setUp` (and the command `inProgramShell`, in the shell that
// becomes the program, without single quotes) and checks that it refused to start: status 1, the
// message `said` on standard error, the terminal's settings as they were and nothing sent to it.
void expectRefusedAndLeftAlone(const std::string& setUp, const std::string& said,
                               const std::string& inProgramShell = ":") {
  TerminalSession::Options options;
  options.script = "stty -a > stty-before\n" + setUp + R"(
sh -c 'echo $$ > "$STAVORIX_PID_FILE"; )" +
                   inProgramShell + R"(; exec "$STAVORIX"' 2> said
echo $? > status
stty -a > stty-after)";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  ASSERT_EQ(session.exitStatus(), 0) << session.screenText();  // the script's own, after stty
  EXPECT_EQ(session.readFile("status"), "1\n");
  EXPECT_EQ(session.readFile("said"), said);
  EXPECT_FALSE(session.readFile("stty-before").empty());
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
  // Nothing was sent to the terminal: no escape sequence, no text.
  EXPECT_EQ(session.output(), "");
}

TEST(TerminalTypes, OneThatCannotPlaceTheCursorIsRefusedAndLeftAlone) {
  SKIP_WITHOUT_TMUX();
  // A hardcopy terminal of our own, compiled into a terminal database of the test's own.
  const std::string hardcopy =
      R"(printf 'stavorix-teletype|a printing terminal,\n\thc, os, am, cols#72,\n\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n' > teletype.src
tic -x -o "$PWD/terminfo" teletype.src 2> tic-said || exit 99
export TERMINFO="$PWD/terminfo"
)";
  const struct {
    const char* what;
    std::string setUp;  // sh lines before the program starts
    std::string said;   // on standard error
  } cases[] = {
      {"unknown", "export TERM=no-such-terminal",
       "stavorix: cannot drive this terminal: TERM=no-such-terminal is not a known terminal type\n"},
      {"dumb", "export TERM=dumb",
       "stavorix: cannot drive this terminal: TERM=dumb cannot place the cursor\n"},
      {"hardcopy", hardcopy + "export TERM=stavorix-teletype",
       "stavorix: cannot drive this terminal: TERM=stavorix-teletype is a hardcopy terminal\n"},
      {"not set", "unset TERM", "stavorix: cannot drive this terminal: TERM is not set\n"},
      // A control character of the name would be a command to the terminal the message is read on.
      {"escape in the name", "export TERM=\"$(printf 'no\\033]0;such')\"",
       "stavorix: cannot drive this terminal: TERM=no?]0;such is not a known terminal type\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefusedAndLeftAlone(c.setUp, c.said);
  }
}

TEST(TerminalStart, ALocaleNotInUtf8OrTooFewDescriptorsIsRefusedAndSaidSo) {
  SKIP_WITHOUT_TMUX();
  // A Latin-1 locale of the test's own, whose name does not say its character set.
  const std::string latin1 =
      R"(mkdir locales
localedef -i en_US -f ISO-8859-1 "$PWD/locales/en_US" 2> localedef-said || exit 99
export LOCPATH="$PWD/locales"
)";
  const std::string needsUtf8 = ", and the program needs UTF-8\n";
  const std::string refused = "stavorix: cannot drive this terminal: ";
  struct Case {
    const char* what;
    std::string setUp;
    std::string said;
    std::string inProgramShell = ":";
  };
  std::vector<Case> cases = {
      {"a Latin-1 locale by name", "export LANG=en_US.ISO-8859-1",
       refused + "LANG=en_US.ISO-8859-1 is the character set ISO-8859-1" + needsUtf8},
      {"LC_ALL before a UTF-8 LANG", "export LANG=C.UTF-8 LC_ALL=ru_RU.KOI8-R",
       refused + "LC_ALL=ru_RU.KOI8-R is the character set KOI8-R" + needsUtf8},
      {"an installed Latin-1 locale", latin1 + "export LANG=en_US",
       refused + "LANG=en_US is the character set ISO-8859-1" + needsUtf8},
      {"five descriptors", "", "stavorix: cannot start: too many open files\n", "ulimit -n 5"},
  };
  // With six, three to spare: one short of what the terminal needs (its writer, the wake pipe and
  // the terminal database's file).
  cases.push_back({"six descriptors", "", "stavorix: cannot start: too many open files\n", "ulimit -n 6"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefusedAndLeftAlone(c.setUp, c.said, c.inProgramShell);
  }
}

TEST(TerminalColours, NoColourSetMeansNoColourSent) {
  SKIP_WITHOUT_TMUX();
  const struct {
    const char* what;
    const char* setUp;
    bool colour;
  } cases[] = {
      {"NO_COLOR=1", "export NO_COLOR=1", false},
      {"NO_COLOR empty", "export NO_COLOR=", true},
      {"NO_COLOR not set", "unset NO_COLOR", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalSession::Options options;
    options.script = std::string(c.setUp) + "\nexec \"$STAVORIX\"";
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
    // Blinking is no colour: the title's arrows still blink.
    const std::string title = session.screenWithAttributes();
    const auto arrow = title.find("---->");
    ASSERT_NE(arrow, std::string::npos) << title;
    const auto lineStart = title.rfind('\n', arrow) + 1;
    EXPECT_NE(title.substr(lineStart, arrow - lineStart).find("\x1b[5m"), std::string::npos) << title;
    session.sendKeys("c");
    ASSERT_TRUE(session.waitFor([](const std::string& screen) {
      return screen == testing::mainMenuScreen();
    })) << session.screenText();
    EXPECT_EQ(setsColour(session.screenWithAttributes()), c.colour) << session.screenWithAttributes();
    EXPECT_EQ(setsColour(session.output()), c.colour);
    ASSERT_TRUE(testing::quitFromMainMenu(session));
  }
}

// An interactive shell with job control, in which the test types its commands.
TerminalSession::Options interactiveShell() {
  TerminalSession::Options options;
  options.script = R"(PS1='shell> ' exec bash --norc --noprofile -i)";
  return options;
}

// Types a command line into the shell and waits until the shell has run it: the line ends by
// writing a file, so that what it wrote before is complete.
[[nodiscard]] bool runInShell(TerminalSession& session, const std::string& command,
                              const std::string& doneFile) {
  session.sendKeys(command + "; echo > " + doneFile);
  session.sendKey("Enter");
  return session.waitForFile(doneFile, 10s);
}

TEST(TerminalBackground, StartedInTheBackgroundItWaitsForTheForeground) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session(interactiveShell());
  ASSERT_TRUE(session.waitForText("shell>")) << session.screenText();
  ASSERT_TRUE(runInShell(session, "stty -a > stty-before", "ready")) << session.screenText();
  session.sendKeys(R"(sh -c 'echo $$ > "$STAVORIX_PID_FILE"; exec "$STAVORIX"' &)");
  session.sendKey("Enter");
  const auto pid = session.programPid();
  ASSERT_TRUE(pid.has_value());
  // Waiting, with the shell's lines still there and the terminal as it was.
  ASSERT_TRUE(session.waitFor([&](const std::string&) { return waitingWithHandlers(*pid); }, 10s))
      << processStatus(*pid, "State") << "\n"
      << session.screenText();
  ASSERT_TRUE(runInShell(session, "stty -a > stty-waiting", "noted")) << session.screenText();
  EXPECT_EQ(session.readFile("stty-waiting"), session.readFile("stty-before"));
  EXPECT_EQ(session.screenText().find(titlePrompt), std::string::npos) << session.screenText();
  EXPECT_NE(session.screenText().find("noted"), std::string::npos) << session.screenText();

  session.sendKeys("fg");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return screen == testing::mainMenuScreen(); }))
      << session.screenText();
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitFor([&](const std::string&) { return processEnded(*pid); }, 10s))
      << session.screenText();
  ASSERT_TRUE(runInShell(session, "echo $? > status; stty -a > stty-after", "ended")) << session.screenText();
  EXPECT_EQ(session.readFile("status"), "0\n");
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
}

TEST(TerminalBackground, InTheBackgroundOrStoppedItEndsAtOnceOnSigtermOrSighup) {
  SKIP_WITHOUT_TMUX();
  const struct {
    const char* how;
    const char* where;  // "background": started with &; "stopped": Ctrl-Z at the menu; "bg": then bg
    int signal;         // sent to the program alone; 0: the shell's kill for the job (with SIGCONT)
    const char* kill;   // the shell's kill command, when `signal` is 0
    const char* shellSays;
  } cases[] = {
      {"started in the background, SIGTERM", "background", SIGTERM, "", "Terminated"},
      {"started in the background, SIGHUP", "background", SIGHUP, "", "Hangup"},
      {"stopped with Ctrl-Z, kill %1", "stopped", 0, "kill %1", "Terminated"},
      {"stopped with Ctrl-Z, kill -HUP %1", "stopped", 0, "kill -HUP %1", "Hangup"},
      {"stopped with Ctrl-Z and continued with bg, SIGTERM", "bg", SIGTERM, "", "Terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string_view where = c.where;
    TerminalSession session(interactiveShell());
    ASSERT_TRUE(session.waitForText("shell>")) << session.screenText();
    ASSERT_TRUE(runInShell(session, "stty -a > stty-before", "ready")) << session.screenText();
    const std::string start = R"(sh -c 'echo $$ > "$STAVORIX_PID_FILE"; exec "$STAVORIX"')";
    session.sendKeys(where == "background" ? start + " &" : start);
    session.sendKey("Enter");
    const auto pid = session.programPid();
    ASSERT_TRUE(pid.has_value());
    if (where != "background") {
      ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
      session.sendKeys("m");
      ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
      session.sendKey("C-z");
      ASSERT_TRUE(session.waitForText("Stopped")) << session.screenText();
      ASSERT_TRUE(session.waitFor([&](const std::string&) { return processStatus(*pid, "State")[0] == 'T'; }))
          << session.screenText();
      if (where == "bg") {
        session.sendKeys("bg");
        session.sendKey("Enter");
      }
    }
    if (where != "stopped") {
      ASSERT_TRUE(session.waitFor([&](const std::string&) { return waitingWithHandlers(*pid); }, 10s))
          << processStatus(*pid, "State") << "\n"
          << session.screenText();
    }

    if (c.signal != 0) {
      ASSERT_TRUE(session.signalProgram(c.signal));
    } else {
      session.sendKeys(c.kill);
      session.sendKey("Enter");
    }
    // At once: not only after `fg`.
    ASSERT_TRUE(session.waitFor([&](const std::string&) { return processEnded(*pid); }, 10s))
        << processStatus(*pid, "State") << "\n"
        << session.screenText();
    ASSERT_TRUE(runInShell(session, "stty -a > stty-after", "ended")) << session.screenText();
    EXPECT_TRUE(session.waitForText(c.shellSays)) << session.screenText();
    EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
  }
}

TEST(TerminalBackground, UnderTimeoutItEndsWhenTheTimeIsUp) {
  SKIP_WITHOUT_TMUX();
  // timeout(1) runs the program in a process group of its own, so in the background of the terminal;
  // when the time is up it sends SIGTERM.
  TerminalSession::Options options;
  options.script = R"(stty -a > stty-before
timeout 1 "$STAVORIX"
echo $? > status
stty -a > stty-after)";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForExit(10s)) << session.screenText();
  EXPECT_EQ(session.readFile("status"), "124\n");
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
  EXPECT_EQ(session.output(), "");
}

}  // namespace
}  // namespace stavorix::e2e
