// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's modes while the program runs, and a terminal that takes no output: Ctrl-S, Ctrl-Q and
// Ctrl-\ are keys, modes left on by an earlier program are switched off, Alt sends Escape on
// xterm-type terminals, and an end signal ends the program whether or not the terminal reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "first_run.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

using Clock = std::chrono::steady_clock;

using testing::quitPrompt;
using testing::titlePrompt;

// GTEST_SKIP returns from the test itself, so this must stay a macro.
#define SKIP_WITHOUT_TMUX() /* NOLINT(cppcoreguidelines-macro-usage) */ \
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed"

// The program run by a script that records its exit status and the terminal's settings before and
// after it.
TerminalSession::Options recordedRun(const std::string& before = {}) {
  TerminalSession::Options options;
  options.script = "trap : INT\nstty -a > stty-before\n" + before + R"(
sh -c 'echo $$ > "$STAVORIX_PID_FILE"; exec "$STAVORIX"'
echo $? > status
stty -a > stty-after)";
  return options;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(TerminalKeys, CtrlSCtrlQAndCtrlBackslashAreOrdinaryKeysAtTheMenu) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session(recordedRun());
  reachMainMenu(session);
  int bells = session.bellCount();
  for (const char* key : {"C-s", "C-q", "C-\\"}) {
    SCOPED_TRACE(key);
    session.sendKey(key);
    ASSERT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
    ++bells;
  }
  // The output runs on after Ctrl-S, and Ctrl-\ has ended nothing.
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells);
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.readFile("status"), "0\n");
  EXPECT_FALSE(session.readFile("stty-before").empty());
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
}

TEST(TerminalKeys, CtrlSCtrlQAndCtrlBackslashAreOneTryEachInAQuestion) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session;
  reachMainMenu(session);
  session.sendKeys("t");
  const std::string prompt = " 1 . Name the note (or Q to quit):";
  ASSERT_TRUE(session.waitForText(prompt)) << session.screenText();
  // The third wrong key shows the answer; a key taken twice would have moved on to question 2, one
  // not taken would leave the question open.
  session.sendKey("C-s");
  session.sendKey("C-q");
  session.sendKey("C-\\");
  EXPECT_TRUE(session.waitForText(prompt + "     PRESS ENTER")) << session.screenText();
  EXPECT_EQ(session.screenText().find(" 2 . Name the note"), std::string::npos) << session.screenText();
}

TEST(TerminalSignals, SigtermAfterCtrlSEndsTheProgram) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session(recordedRun());
  reachMainMenu(session);
  session.sendKey("C-s");
  // Ctrl-S is a key: its bell is there, so it has been read.
  ASSERT_TRUE(session.waitForBells(1)) << session.screenText();
  const auto start = Clock::now();
  ASSERT_TRUE(session.signalProgram(SIGTERM));
  ASSERT_TRUE(session.waitForFile("status", 5s)) << session.screenText();
  // A wide bound, for the record only: the machine is shared.
  RecordProperty("milliseconds_to_end", std::to_string(millisecondsSince(start)));
  EXPECT_EQ(session.readFile("status"), "143\n");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.readFile("stty-after"), session.readFile("stty-before"));
}

// Waits until the program's output holds `text` after `from`.
bool waitForOutput(TerminalSession& session, std::string_view text, std::size_t from = 0) {
  return session.waitFor(
      [&](const std::string&) { return session.output().find(text, from) != std::string::npos; });
}

// What the tests below look for in the output.
constexpr std::string_view reportModesOff[] = {"\x1b[?2004l", "\x1b[?9l",    "\x1b[?1000l", "\x1b[?1002l",
                                               "\x1b[?1003l", "\x1b[?1005l", "\x1b[?1006l", "\x1b[?1015l"};
constexpr std::string_view altSendsEscapeOn = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr std::string_view altSendsEscapeBack = "\x1b[?1036;1039r";

TEST(TerminalModes, PasteAndMouseReportsLeftOnAreSwitchedOffAndAltSendsEscapeOnXterms) {
  SKIP_WITHOUT_TMUX();
  const struct {
    const char* type;
    bool xterm;
  } cases[] = {{"xterm-256color", true}, {"xterm", true}, {"tmux-256color", false}, {"screen", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // A shell that left bracketed paste and mouse reports on, as an interrupted program does; tmux
    // says which mouse reports the window asks for before the program and after it.
    TerminalSession::Options options;
    options.environment = {{"TERM", c.type}};
    options.script =
        R"(mouse() { tmux display-message -p '#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}#{mouse_all_flag}#{mouse_sgr_flag}'; }
printf '\033[?2004h\033[?1000h\033[?1006h\033[?1003h'
mouse > mouse-before
printf 'program:'
"$STAVORIX"
mouse > mouse-after)";
    TerminalSession session(options);
    reachMainMenu(session);
    session.sendKeys("q");
    ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
    session.sendKey("Enter");
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.readFile("mouse-before"), "10011\n");
    EXPECT_EQ(session.readFile("mouse-after"), "00000\n");
    // What the program wrote can reach the recording a moment after the screen shows it.
    for (const std::string_view off : reportModesOff) {
      EXPECT_TRUE(waitForOutput(session, off));
    }
    if (c.xterm) {
      EXPECT_TRUE(waitForOutput(session, altSendsEscapeBack));
    }
    const std::string output = session.output();
    const auto programStart = output.find("program:");
    ASSERT_NE(programStart, std::string::npos) << output;
    const std::string program = output.substr(programStart);
    for (const std::string_view off : reportModesOff) {
      EXPECT_NE(program.find(off), std::string::npos) << "missing ESC" << off.substr(1);
    }
    const auto on = program.find(altSendsEscapeOn);
    EXPECT_EQ(on != std::string::npos, c.xterm);
    EXPECT_EQ(program.find("1036") != std::string::npos, c.xterm);
    if (c.xterm) {
      // Given back at the end, after it was set, and not set again.
      const auto back = program.rfind(altSendsEscapeBack);
      ASSERT_NE(back, std::string::npos);
      EXPECT_GT(back, on);
      EXPECT_EQ(program.find("\x1b[?1036;1039h", back), std::string::npos);
    }
    // Bracketed paste is off and stays off: the program never switches it on again.
    EXPECT_EQ(program.find("\x1b[?2004h"), std::string::npos);
  }
}

// An interactive shell with job control, in which the test types its commands.
TerminalSession::Options interactiveShell() {
  TerminalSession::Options options;
  options.environment = {{"TERM", "xterm-256color"}};
  options.script = R"(PS1='shell> ' exec bash --norc --noprofile -i)";
  return options;
}

TEST(TerminalModes, AltSendsEscapeIsGivenBackForAStopAndTakenAgainAfter) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session(interactiveShell());
  ASSERT_TRUE(session.waitForText("shell>")) << session.screenText();
  session.sendKeys("\"$STAVORIX\"");
  session.sendKey("Enter");
  reachMainMenu(session);
  session.sendKey("C-z");
  ASSERT_TRUE(session.waitForText("Stopped")) << session.screenText();
  // The shell has the terminal's own setting while the program is stopped: given back after it was
  // last set.
  EXPECT_TRUE(session.waitFor([&](const std::string&) {
    const std::string output = session.output();
    const auto set = output.rfind(altSendsEscapeOn);
    return set != std::string::npos && output.find(altSendsEscapeBack, set) != std::string::npos;
  }));
  const std::size_t stopped = session.output().size();
  session.sendKeys("fg");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  EXPECT_TRUE(waitForOutput(session, altSendsEscapeOn, stopped));
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("shell>")) << session.screenText();
}

// The mouse is the program's while it runs, so that the wheel is no key: tmux, as a terminal that
// turns the wheel into arrows on the alternate screen does, sends it as reports then, which are no
// key. Given back for a stop and at the end, so that the wheel scrolls in the shell and in the next
// program as before.
TEST(TerminalModes, TheMouseIsTakenWhileTheProgramRunsAndGivenBackForAStopAndAtTheEnd) {
  SKIP_WITHOUT_TMUX();
  TerminalSession session(interactiveShell());
  ASSERT_TRUE(session.waitForText("shell>")) << session.screenText();
  // Buttons reported, in the SGR form; no motion.
  const std::string mouseFlags =
      "#{mouse_standard_flag}#{mouse_sgr_flag}#{mouse_button_flag}#{mouse_all_flag}";
  const auto mouseIs = [&](const std::string& flags) {
    return session.waitFor([&](const std::string&) { return session.windowState(mouseFlags) == flags; });
  };
  EXPECT_EQ(session.windowState(mouseFlags), "0000");
  session.sendKeys("\"$STAVORIX\"");
  session.sendKey("Enter");
  reachMainMenu(session);
  EXPECT_TRUE(mouseIs("1100"));
  session.sendKey("C-z");
  ASSERT_TRUE(session.waitForText("Stopped")) << session.screenText();
  EXPECT_TRUE(mouseIs("0000"));
  session.sendKeys("fg");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  EXPECT_TRUE(mouseIs("1100"));
  // A wheel's reports at the menu: no key, so no bell before the refused z.
  const int bells = session.bellCount();
  session.sendBytes("\x1b[<64;40;12M\x1b[<65;40;12M\x1b[<64;40;12M");
  session.sendKeys("z");
  ASSERT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText(quitPrompt)) << session.screenText();
  EXPECT_EQ(session.bellCount(), bells + 1);
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("shell>")) << session.screenText();
  EXPECT_TRUE(mouseIs("0000"));
}

// A terminal that stops taking output: the program in a pseudo-terminal whose other end nobody
// reads. Every new size makes it draw the whole screen again, which soon fills the terminal's buffer;
// an end signal must still end it, and the terminal's modes must be put back. Run as another user
// than the terminal's owner, the program cannot open the terminal anew and writes through standard
// output itself.
TEST(TerminalSignals, EndSignalsEndTheProgramWhileNobodyReadsTheTerminal) {
  const testing::TempDir dir("stavorix-noread");
  const std::filesystem::path alsa = dir.path() / "asound.conf";
  testing::writeWholeFile(alsa, "# no sound devices\n");
  // The other user gets a data directory it may use.
  const std::filesystem::path asNobody = dir.path() / "as-nobody";
  const std::filesystem::path shared = dir.path() / "shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  testing::writeWholeFile(asNobody, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                        TerminalSession::programPath() + "' -d '" + shared.string() + "'\n");
  std::filesystem::permissions(asNobody, std::filesystem::perms::owner_all);
  const bool otherUser =
      geteuid() == 0 && testing::runCapturingOutput({"sh", "-c", "command -v setpriv"}).first == 0;
  const struct {
    int signal;
    bool asAnotherUser;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.asAnotherUser ? ", as another user" : ""));
    if (c.asAnotherUser && !otherUser) {
      (void)std::fprintf(stderr, "not run as another user: that needs root and setpriv\n");
      continue;
    }
    testing::PtyProcess program(c.asAnotherUser ? asNobody.string() : TerminalSession::programPath(),
                                dir.path(), alsa);
    ASSERT_TRUE(program.waitFor(titlePrompt, 0, 5s).has_value()) << program.output();
    // The terminal as the program sees it, opened anew so that its modes can be read at the end.
    const std::string terminalPath =
        std::filesystem::read_symlink("/proc/" + std::to_string(program.pid()) + "/fd/0");
    const int terminal = open(terminalPath.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0) << terminalPath;
    termios running{};
    ASSERT_EQ(tcgetattr(terminal, &running), 0);
    EXPECT_EQ(running.c_iflag & IXON, 0U);
    // From here on nobody reads. Sixty redraws of the whole screen are far more than the buffer holds.
    for (int redraw = 0; redraw < 60; ++redraw) {
      kill(program.pid(), SIGWINCH);
      std::this_thread::sleep_for(5ms);
    }
    const auto start = Clock::now();
    ASSERT_EQ(kill(program.pid(), c.signal), 0);
    std::optional<int> status;
    while (!(status = program.reap()) && Clock::now() - start < 5s) std::this_thread::sleep_for(5ms);
    RecordProperty("milliseconds_to_end", std::to_string(millisecondsSince(start)));
    ASSERT_TRUE(status.has_value()) << "still running 5 s after the signal";
    EXPECT_EQ(*status, 128 + c.signal);
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0U);
    EXPECT_NE(after.c_lflag & ECHO, 0U);
    EXPECT_NE(after.c_iflag & IXON, 0U);
    EXPECT_EQ(after.c_cc[VQUIT], '\x1c');
    close(terminal);
  }
}

}  // namespace
}  // namespace stavorix::e2e
