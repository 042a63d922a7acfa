// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real program in a real terminal, for end-to-end tests: a tmux server of its own (its own socket),
// one window of 80x25 (or what you ask for), a fresh working directory, LANG=C.UTF-8,
// TERM=tmux-256color and an ALSA configuration without devices, so that every beep is the terminal's
// bell and can be counted.
//
//   TEST(Something, Works) {
//     if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
//     TerminalSession session;                      // starts the program
//     ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
//     session.sendKeys("m");                        // typed text, as it is
//     session.sendKey("Enter");                     // a tmux key name: Enter, Escape, Up, F1, C-c ...
//     ASSERT_TRUE(session.waitForText("MAIN MENU"));
//     const int bells = session.bellCount();
//     session.sendKeys("z");
//     EXPECT_TRUE(session.waitForBells(bells + 1));
//     EXPECT_TRUE(session.waitForExit()) ...; session.exitStatus();
//   }
//
// Every wait polls the terminal until what it waits for is there, or gives up after its timeout and
// returns false (then print screenText() in the failure message). Nothing here sleeps and hopes.
//
// With `Options::script`, the window runs that sh script instead of the program; "$STAVORIX" in it is
// the program and "$STAVORIX_PID_FILE" a file to which the script can write the program's process id
// (start it as `sh -c 'echo $$ > "$STAVORIX_PID_FILE"; exec "$STAVORIX"'`) so that signals reach it.
// Files the script writes land in workDir().

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace stavorix::e2e {

using namespace std::chrono_literals;

class TerminalSession {
 public:
  struct Options {
    int columns = 80;
    int rows = 25;
    std::string script;  // empty: the program itself
    // Added to (or, with an empty value, removed from) the program's environment.
    std::vector<std::pair<std::string, std::string>> environment;
  };

  // tmux is on the machine.
  static bool available();
  // The program under test.
  static std::string programPath();

  TerminalSession() : TerminalSession(Options{}) {}
  explicit TerminalSession(const Options& options);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Types the text exactly as it is (UTF-8).
  void sendKeys(std::string_view text);
  // Presses one key by its tmux name: "Enter", "Escape", "BSpace", "Up", "Home", "F1", "C-c", "C-z",
  // "M-x" (Alt), "C-Left", "S-F1".
  void sendKey(std::string_view name);
  // Sends bytes to the program exactly as they are, as a terminal would: escape sequences of any
  // kind, bytes that are not UTF-8.
  void sendBytes(std::string_view bytes);
  // Writes to the window's terminal as another program would (`echo hi > /dev/pts/3`): over the
  // program's screen, without the program knowing.
  void writeToTerminal(std::string_view text);

  // The window's text: one line per row, trailing blanks dropped, rows joined by "\n".
  std::string screenText();
  // The rows of the window, as screenText() gives them.
  std::vector<std::string> screenLines();
  // The window's contents with colours and attributes as escape sequences (tmux capture-pane -e).
  std::string screenWithAttributes();
  // What tmux says of the window in its format ("#{mouse_sgr_flag}": whether the program in it has
  // asked for SGR mouse reports), without the line end.
  std::string windowState(std::string_view format);

  bool waitFor(const std::function<bool(const std::string& screen)>& done,
               std::chrono::milliseconds timeout = 5s);
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = 5s);
  bool waitForNoText(std::string_view text, std::chrono::milliseconds timeout = 5s);

  void resize(int columns, int rows);

  // The bells the terminal has been sent so far: BEL bytes outside escape sequences.
  int bellCount();
  bool waitForBells(int count, std::chrono::milliseconds timeout = 5s);
  // Everything the program has written to the terminal so far.
  std::string output();

  // The program (or the script) has ended. The window stays open, with what it left on the screen.
  bool waitForExit(std::chrono::milliseconds timeout = 5s);
  // Its exit status once it has ended, as a shell gives it (128 plus the signal for one killed by a
  // signal).
  std::optional<int> exitStatus();

  // The program's process id (with a script: what the script wrote to the pid file).
  std::optional<int> programPid(std::chrono::milliseconds timeout = 5s);
  // Sends a signal to the program.
  bool signalProgram(int signal);

  const std::filesystem::path& workDir() const { return workDir_; }
  // Reads a file of the working directory (empty when there is none).
  std::string readFile(const std::string& name) const;
  // Waits until the file exists in the working directory.
  bool waitForFile(const std::string& name, std::chrono::milliseconds timeout = 5s) const;

 private:
  std::pair<int, std::string> tmux(std::vector<std::string> arguments);

  testing::TempDir root_{"stavorix-e2e"};  // the working directory and the harness's files
  std::string socket_;
  std::filesystem::path workDir_;
  std::filesystem::path outputFile_;
  std::filesystem::path pidFile_;
  std::filesystem::path exitFile_;
  bool scripted_ = false;
};

// Counts BEL bytes that are bells: not the ones that end an OSC or other string sequence.
int countBells(std::string_view output);

}  // namespace stavorix::e2e
