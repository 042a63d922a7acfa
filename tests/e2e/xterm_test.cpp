// SPDX-License-Identifier: GPL-3.0-or-later
// The program in a real xterm on a virtual X server, keys typed through the X server as a keyboard
// would: stock xterm sends Alt with a letter as an 8-bit character unless the program asks it to send
// Escape first. Skipped where Xvfb, xterm or xdotool is not installed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool installed(const std::string& program) {
  return testing::runCapturingOutput({"sh", "-c", "command -v " + program}).first == 0;
}

bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A virtual X server and one xterm of 80x25 in it, which runs the program and logs everything the
// program writes to it.
class XtermRun {
 public:
  // `arguments`: added to the program's command line, as the shell reads them; `resources`: xterm's
  // own settings (-xrm).
  explicit XtermRun(const std::string& arguments = {}, const std::vector<std::string>& resources = {}) {
    const fs::path& root = dir_.path();
    testing::writeWholeFile(root / "asound.conf", "# no sound devices\n");
    testing::ChildOptions server;
    server.stdoutPath = (root / "display").string();
    server_ = testing::startChild(
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, server);
    if (!pollUntil([&] { return testing::readWholeFile(root / "display").find('\n') != std::string::npos; },
                   std::chrono::seconds(10))) {
      return;
    }
    const std::string number = testing::readWholeFile(root / "display");
    display_ = ":" + number.substr(0, number.find('\n'));
    testing::writeWholeFile(root / "run.sh",
                            "echo \"$WINDOWID\" > window.new && mv window.new window\n"
                            "\"$STAVORIX\" " +
                                arguments + "\necho $? > status.new && mv status.new status\n");
    testing::ChildOptions terminal;
    terminal.workDir = root.string();
    // Stock settings: no resources of the user's, the terminal type xterm sets itself.
    terminal.environment = {{"DISPLAY", display_},
                            {"STAVORIX", TerminalSession::programPath()},
                            {"ALSA_CONFIG_PATH", (root / "asound.conf").string()},
                            {"LANG", "C.UTF-8"},
                            {"XENVIRONMENT", "/dev/null"}};
    terminal.unset = {"LC_ALL", "LC_CTYPE", "XAPPLRESDIR", "XUSERFILESEARCHPATH", "TMUX"};
    terminal.stderrPath = (root / "xterm-said").string();
    std::vector<std::string> command = {"xterm", "-geometry", "80x25+0+0",
                                        "-l",    "-lf",       (root / "log").string()};
    for (const std::string& resource : resources) command.insert(command.end(), {"-xrm", resource});
    command.insert(command.end(), {"-e", "sh", (root / "run.sh").string()});
    xterm_ = testing::startChild(command, terminal);
    if (!pollUntil([&] { return fs::exists(root / "window"); }, std::chrono::seconds(10))) return;
    window_ = testing::readWholeFile(root / "window");
    while (!window_.empty() && window_.back() == '\n') window_.pop_back();
    ready_ = !window_.empty() && xdotool({"windowfocus", "--sync", window_}) == 0;
  }
  ~XtermRun() {
    if (xterm_ > 0) testing::stopChild(xterm_);
    if (server_ > 0) testing::stopChild(server_);
  }
  XtermRun(const XtermRun&) = delete;
  XtermRun& operator=(const XtermRun&) = delete;
  XtermRun(XtermRun&&) = delete;
  XtermRun& operator=(XtermRun&&) = delete;

  bool ready() const { return ready_; }
  std::string said() const { return testing::readWholeFile(dir_.path() / "xterm-said"); }
  std::string log() const { return testing::readWholeFile(dir_.path() / "log"); }
  std::string status() const { return testing::readWholeFile(dir_.path() / "status"); }
  std::string file(const std::string& name) const { return testing::readWholeFile(dir_.path() / name); }

  // Presses keys as xdotool names them ("m", "alt+t", "Return") on the X server's keyboard.
  int press(const std::string& keys) { return xdotool({"key", "--clearmodifiers", keys}); }
  // Turns the mouse wheel one notch, up (button 4) or down (5), over the middle of the window.
  int turnWheel(int button) {
    if (const int moved = xdotool({"mousemove", "--window", window_, "300", "200"}); moved != 0) return moved;
    return xdotool({"click", std::to_string(button)});
  }

  bool waitForLog(const std::string& text) const {
    return pollUntil([&] { return log().find(text) != std::string::npos; }, std::chrono::seconds(10));
  }
  bool waitForBells(int count) const {
    return pollUntil([&] { return countBells(log()) >= count; }, std::chrono::seconds(10));
  }
  bool waitForStatus() const {
    return pollUntil([&] { return !status().empty(); }, std::chrono::seconds(10));
  }

 private:
  int xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    testing::ChildOptions options;
    options.environment = {{"DISPLAY", display_}};
    return testing::runChild(arguments, options, std::chrono::seconds(10));
  }

  testing::TempDir dir_{"stavorix-xterm"};
  pid_t server_ = -1;
  pid_t xterm_ = -1;
  std::string display_;
  std::string window_;
  bool ready_ = false;
};

// GTEST_SKIP returns from the test itself, so this must stay a macro.
#define SKIP_WITHOUT_X() /* NOLINT(cppcoreguidelines-macro-usage) */         \
  for (const char* program : {"Xvfb", "xterm", "xdotool"}) {                 \
    if (!installed(program)) GTEST_SKIP() << program << " is not installed"; \
  }

TEST(Xterm, AltWithALetterIsOneKeyAtTheMenu) {
  SKIP_WITHOUT_X();
  XtermRun run;
  ASSERT_TRUE(run.ready()) << run.said();
  ASSERT_TRUE(run.waitForLog("Enter monitor type")) << run.said() << run.log();
  ASSERT_EQ(run.press("m"), 0);
  ASSERT_TRUE(run.waitForLog("MAIN MENU")) << run.log();
  const int bells = countBells(run.log());
  // Sent as 8-bit characters, Alt+T would start the treble quiz and Alt+F would open the quit
  // screen; sent with Escape, each is one key that the menu does not offer.
  ASSERT_EQ(run.press("alt+t"), 0);
  ASSERT_TRUE(run.waitForBells(bells + 1)) << run.log();
  ASSERT_EQ(run.press("alt+f"), 0);
  ASSERT_TRUE(run.waitForBells(bells + 2)) << run.log();
  ASSERT_EQ(run.press("q"), 0);
  ASSERT_TRUE(run.waitForLog("Press ENTER to conclude program")) << run.log();
  EXPECT_EQ(countBells(run.log()), bells + 2);
  ASSERT_EQ(run.press("Return"), 0);
  ASSERT_TRUE(run.waitForStatus()) << run.log();
  EXPECT_EQ(run.status(), "0\n");
  // The terminal's own setting is back once the program has ended.
  const std::string log = run.log();
  const auto set = log.find("\x1b[?1036;1039h");
  const auto back = log.rfind("\x1b[?1036;1039r");
  ASSERT_NE(set, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  EXPECT_GT(back, set);
}

// The wheel is no key, at the menu (no bell) and in a question (no try in the answer log), whether
// xterm is set to turn it into arrows on the alternate screen or not.
TEST(Xterm, TheWheelIsNoKeyAtTheMenuNorInAQuestion) {
  SKIP_WITHOUT_X();
  XtermRun run("--practice --log answers.csv", {"*alternateScroll: true"});
  ASSERT_TRUE(run.ready()) << run.said();
  ASSERT_TRUE(run.waitForLog("Enter monitor type")) << run.said() << run.log();
  ASSERT_EQ(run.press("m"), 0);
  ASSERT_TRUE(run.waitForLog("MAIN MENU")) << run.log();
  const int bells = countBells(run.log());
  ASSERT_EQ(run.turnWheel(4), 0);
  ASSERT_EQ(run.turnWheel(5), 0);
  // A key the menu refuses: its bell is the only one, so the wheel rang none before it.
  ASSERT_EQ(run.press("z"), 0);
  ASSERT_TRUE(run.waitForBells(bells + 1)) << run.log();
  ASSERT_EQ(run.press("t"), 0);
  ASSERT_TRUE(run.waitForLog("Name the note")) << run.log();
  ASSERT_EQ(run.turnWheel(4), 0);
  ASSERT_EQ(run.turnWheel(5), 0);
  ASSERT_EQ(run.turnWheel(5), 0);
  // The quiz's quit key: the question is logged with the keys it took.
  ASSERT_EQ(run.press("q"), 0);
  ASSERT_TRUE(run.waitForLog("MAIN MENU")) << run.log();
  ASSERT_EQ(run.press("q"), 0);
  ASSERT_TRUE(run.waitForLog("Press ENTER to conclude program")) << run.log();
  ASSERT_EQ(run.press("Return"), 0);
  ASSERT_TRUE(run.waitForStatus()) << run.log();
  EXPECT_EQ(run.status(), "0\n");
  EXPECT_EQ(countBells(run.log()), bells + 1);
  const std::string answers = run.file("answers.csv");
  const auto lastLine = answers.rfind('\n', answers.size() - 2);
  ASSERT_NE(lastLine, std::string::npos) << answers;
  // date, quiz, limit, note, answer, keys, seconds, outcome: the keys are the Q alone.
  EXPECT_NE(answers.find(",treble,1000,", lastLine), std::string::npos) << answers;
  EXPECT_NE(answers.find(",Q,", lastLine), std::string::npos) << answers;
  EXPECT_EQ(answers.find('?', lastLine), std::string::npos) << answers;
}

}  // namespace
}  // namespace stavorix::e2e
