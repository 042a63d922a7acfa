// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/file_text.h"

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;

constexpr auto pollInterval = 10ms;

// Runs a program with arguments, without a shell; returns its exit status and what it printed. A test
// run from inside tmux must not talk to the tmux it runs in.
std::pair<int, std::string> runCommand(const std::vector<std::string>& arguments) {
  testing::ChildOptions options;
  options.unset = {"TMUX"};
  return testing::runCapturingOutput(arguments, options);
}

std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string trimRight(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

using testing::readWholeFile;
using testing::writeWholeFile;

bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pollInterval);
  }
}

}  // namespace

namespace {

enum class BellState { text, escape, csi, string, stringEscape };

// Where the byte after ESC leads.
BellState afterEscape(unsigned char byte) {
  if (byte == '[') return BellState::csi;
  // OSC, DCS, APC, PM, SOS: up to BEL or ESC backslash
  if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') return BellState::string;
  // an intermediate byte: the sequence goes on
  if (byte >= 0x20 && byte <= 0x2F) return BellState::escape;
  return BellState::text;
}

}  // namespace

int countBells(std::string_view output) {
  using State = BellState;
  State state = State::text;
  int bells = 0;
  for (const char c : output) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state) {
      case State::text:
        if (byte == 0x07) ++bells;
        if (byte == 0x1B) state = State::escape;
        break;
      case State::escape: state = afterEscape(byte); break;
      case State::csi:
        if (byte >= 0x40 && byte <= 0x7E) state = State::text;
        break;
      case State::string:
        if (byte == 0x07) state = State::text;
        if (byte == 0x1B) state = State::stringEscape;
        break;
      case State::stringEscape: state = byte == '\\' ? State::text : State::string; break;
    }
  }
  return bells;
}

bool TerminalSession::available() { return runCommand({"tmux", "-V"}).first == 0; }

std::string TerminalSession::programPath() { return STAVORIX_PROGRAM; }

TerminalSession::TerminalSession(const Options& options) {
  const fs::path& root = root_.path();
  workDir_ = root / "work";
  const fs::path harness = root / "harness";
  fs::create_directories(workDir_);
  fs::create_directories(harness);
  outputFile_ = harness / "output";
  pidFile_ = harness / "program.pid";
  // The tmux server's socket lives in the session's own directory and goes with it.
  socket_ = (harness / "tmux.socket").string();
  const fs::path gate = harness / "gate";
  if (mkfifo(gate.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");

  // alsa-lib reads only this file: no device is defined, so every beep rings the terminal bell.
  const fs::path alsaConfig = harness / "asound.conf";
  writeWholeFile(alsaConfig, "# no sound devices\n");
  const fs::path tmuxConfig = harness / "tmux.conf";
  writeWholeFile(tmuxConfig,
                 "set -g default-terminal tmux-256color\n"
                 "set -g status off\n"
                 "set -g exit-empty off\n"
                 "set -g history-limit 0\n");

  std::vector<std::pair<std::string, std::string>> environment = {
      {"LANG", "C.UTF-8"},
      {"LC_ALL", ""},
      {"LC_CTYPE", ""},
      // The score files go to the working directory unless a test says otherwise.
      {"STAVORIX_DIR", ""},
      // The whole wait for a table's lock unless a test shortens it.
      {"STAVORIX_TEST_LOCK_WAIT", ""},
      {"ALSA_CONFIG_PATH", alsaConfig.string()},
      {"STAVORIX", programPath()},
      {"STAVORIX_PID_FILE", pidFile_.string()},
      // A sanitizer build writes any report to a file here, which the session's end turns into a
      // test failure: the screen would hide it.
      {"ASAN_OPTIONS", "log_path=" + (harness / "sanitizer").string()},
      {"UBSAN_OPTIONS", "print_stacktrace=1:log_path=" + (harness / "sanitizer").string()},
      {"LSAN_OPTIONS", std::string("print_suppressions=0:suppressions=") + STAVORIX_LSAN_SUPPRESSIONS},
  };
  for (const auto& entry : options.environment) environment.push_back(entry);

  // env takes its options (-u) before the first assignment.
  std::string command = "env";
  for (const auto& [name, value] : environment) {
    if (value.empty()) command += " -u " + shellQuote(name);
  }
  for (const auto& [name, value] : environment) {
    if (!value.empty()) command.append(" ").append(shellQuote(std::string(name).append("=").append(value)));
  }
  // The window's shell runs the program (or the script) as its child and notes how it ended: tmux
  // itself does not always learn the status of a window whose output is piped. The shell ignores
  // Ctrl-C and Ctrl-\ so that it outlives the program they end.
  const fs::path script = harness / "script.sh";
  scripted_ = !options.script.empty();
  writeWholeFile(script, scripted_ ? options.script + "\n"
                                   : "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec \"$STAVORIX\"'\n");
  exitFile_ = harness / "exit-status";
  const fs::path runner = harness / "run.sh";
  // Afterwards the window stays open with what the program left on it; when a window closes, tmux
  // adds a line of its own, scrolling the screen.
  writeWholeFile(runner, "trap : INT QUIT\nsh " + shellQuote(script.string()) + "\necho $? > " +
                             shellQuote(exitFile_.string() + ".new") + "\nmv " +
                             shellQuote(exitFile_.string() + ".new") + " " + shellQuote(exitFile_.string()) +
                             "\nexec sleep 2147483647\n");
  command += " sh " + shellQuote(runner.string());
  // The window waits at the gate until its output is being recorded, so that no byte is missed.
  const std::string window = "read _ < " + shellQuote(gate.string()) + " && exec " + command;

  const auto [started, startMessage] = tmux(
      {"-f", tmuxConfig.string(), "new-session", "-d", "-s", "e2e", "-x", std::to_string(options.columns),
       "-y", std::to_string(options.rows), "-c", workDir_.string(), "sh", "-c", window});
  if (started != 0) throw std::runtime_error("tmux new-session failed: " + startMessage);
  tmux({"pipe-pane", "-t", "e2e:0.0", "cat >> " + shellQuote(outputFile_.string())});

  int fd = -1;
  pollUntil(
      [&] {
        fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
        return fd >= 0;
      },
      5s);
  if (fd < 0) throw std::runtime_error("the tmux window did not start");
  const ssize_t written = write(fd, "\n", 1);
  close(fd);
  if (written != 1) throw std::runtime_error("could not start the window");
}

TerminalSession::~TerminalSession() {
  tmux({"kill-server"});
  std::error_code unreadable;
  for (const auto& entry : fs::directory_iterator(workDir_.parent_path() / "harness", unreadable)) {
    if (entry.path().filename().string().rfind("sanitizer.", 0) == 0) {
      std::ifstream in(entry.path());
      std::stringstream report;
      report << in.rdbuf();
      ADD_FAILURE() << "the program's sanitizer reported:\n" << report.str();
    }
  }
}

std::pair<int, std::string> TerminalSession::tmux(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-S", socket_});
  return runCommand(arguments);
}

void TerminalSession::sendKeys(std::string_view text) {
  tmux({"send-keys", "-t", "e2e:0.0", "-l", std::string(text)});
}

void TerminalSession::sendKey(std::string_view name) {
  tmux({"send-keys", "-t", "e2e:0.0", std::string(name)});
}

void TerminalSession::sendBytes(std::string_view bytes) {
  std::vector<std::string> arguments = {"send-keys", "-t", "e2e:0.0", "-H"};
  for (const char byte : bytes) {
    char hex[3];
    (void)std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
    arguments.emplace_back(hex);
  }
  tmux(arguments);
}

void TerminalSession::writeToTerminal(std::string_view text) {
  const auto [status, tty] = tmux({"display-message", "-p", "-t", "e2e:0.0", "#{pane_tty}"});
  if (status != 0) throw std::runtime_error("no terminal for the window: " + tty);
  const int fd = open(trimRight(tty.substr(0, tty.find('\n'))).c_str(), O_WRONLY | O_NOCTTY);
  if (fd < 0) throw std::runtime_error("cannot open the window's terminal");
  const ssize_t written = write(fd, text.data(), text.size());
  close(fd);
  if (written != static_cast<ssize_t>(text.size())) throw std::runtime_error("cannot write to the terminal");
}

std::vector<std::string> TerminalSession::screenLines() {
  const auto [status, text] = tmux({"capture-pane", "-p", "-t", "e2e:0.0"});
  std::vector<std::string> lines;
  if (status != 0) return lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(trimRight(line));
  return lines;
}

std::string TerminalSession::windowState(std::string_view format) {
  std::string said = tmux({"display-message", "-p", "-t", "e2e:0.0", std::string(format)}).second;
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

std::string TerminalSession::screenText() {
  std::string text;
  const auto lines = screenLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string TerminalSession::screenWithAttributes() {
  return tmux({"capture-pane", "-p", "-e", "-t", "e2e:0.0"}).second;
}

bool TerminalSession::waitFor(const std::function<bool(const std::string&)>& done,
                              std::chrono::milliseconds timeout) {
  return pollUntil([&] { return done(screenText()); }, timeout);
}

bool TerminalSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeout);
}

bool TerminalSession::waitForNoText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitFor([&](const std::string& screen) { return screen.find(text) == std::string::npos; }, timeout);
}

void TerminalSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "e2e:0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TerminalSession::output() { return readWholeFile(outputFile_); }

int TerminalSession::bellCount() { return countBells(output()); }

bool TerminalSession::waitForBells(int count, std::chrono::milliseconds timeout) {
  return pollUntil([&] { return bellCount() >= count; }, timeout);
}

bool TerminalSession::waitForExit(std::chrono::milliseconds timeout) {
  return pollUntil([&] { return exitStatus().has_value(); }, timeout);
}

std::optional<int> TerminalSession::exitStatus() {
  const std::string text = readWholeFile(exitFile_);
  if (text.empty()) return std::nullopt;
  return std::stoi(text);
}

std::optional<int> TerminalSession::programPid(std::chrono::milliseconds timeout) {
  std::optional<int> pid;
  pollUntil(
      [&] {
        const std::string text = readWholeFile(pidFile_);
        if (text.empty() || text.find_first_not_of("0123456789\n") != std::string::npos) return false;
        pid = std::stoi(text);
        return true;
      },
      timeout);
  return pid;
}

bool TerminalSession::signalProgram(int signal) {
  const auto pid = programPid();
  return pid && kill(*pid, signal) == 0;
}

std::string TerminalSession::readFile(const std::string& name) const {
  return readWholeFile(workDir_ / name);
}

bool TerminalSession::waitForFile(const std::string& name, std::chrono::milliseconds timeout) const {
  return pollUntil([&] { return fs::exists(workDir_ / name); }, timeout);
}

}  // namespace stavorix::e2e
