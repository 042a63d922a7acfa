// Figures of the treble quiz in a bare pseudo-terminal (no multiplexer in between): CPU while a
// question waits for its answer, key-to-feedback latency, and how late the time limit fires. It reads
// the note off the screen as a student would, through a small terminal emulator of its own, and prints
// a table; it judges nothing.
//
//   quiz_bench [program] [--quick]     (--quick: a 2 s wait and fewer questions)

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"

namespace {

using namespace stavorix::bench;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int rows = 25;
constexpr int columns = 80;

// Just enough of a terminal to follow what the program draws: printing with wrap, line feeds,
// cursor placement and moves, erasing, repeating, and every other sequence skipped.
class VirtualTerminal {
 public:
  VirtualTerminal() { clear(); }

  void feed(std::string_view bytes) {
    for (char c : bytes) feedByte(static_cast<unsigned char>(c));
  }

  // A row as UTF-8, trailing blanks dropped.
  std::string row(int r) const {
    std::string out;
    for (char32_t code : cells_[static_cast<std::size_t>(r)]) appendUtf8(out, code);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  char32_t at(int r, int c) const { return cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }

 private:
  enum class State { text, escape, escapeSkipOne, csi, osc, oscEscape };

  static void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  void clear() {
    for (auto& line : cells_) line.fill(U' ');
  }

  void scrollUp() {
    for (std::size_t r = 1; r < rows; ++r) cells_[r - 1] = cells_[r];
    cells_[rows - 1].fill(U' ');
  }

  void lineFeed() {
    if (row_ == rows - 1) {
      scrollUp();
    } else {
      ++row_;
    }
  }

  void put(char32_t code) {
    if (column_ >= columns) {
      column_ = 0;
      lineFeed();
    }
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = code;
    ++column_;
    last_ = code;
  }

  void erase(int r, int from, int to) {
    for (int c = std::max(from, 0); c < std::min(to, columns); ++c) {
      cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = U' ';
    }
  }

  int parameter(std::size_t i, int fallback) const {
    return i < parameters_.size() && parameters_[i] > 0 ? parameters_[i] : fallback;
  }

  void place(int r, int c) {
    row_ = std::clamp(r, 0, rows - 1);
    column_ = std::clamp(c, 0, columns - 1);
  }

  void csi(char final) {
    const int n = parameter(0, 1);
    switch (final) {
      case 'H':
      case 'f': place(parameter(0, 1) - 1, parameter(1, 1) - 1); break;
      case 'A': place(row_ - n, column_); break;
      case 'B': place(row_ + n, column_); break;
      case 'C': place(row_, column_ + n); break;
      case 'D': place(row_, column_ - n); break;
      case 'G': place(row_, n - 1); break;
      case 'd': place(n - 1, column_); break;
      case 'X': erase(row_, column_, column_ + n); break;
      case 'b':
        for (int i = 0; i < n; ++i) put(last_);
        break;
      case 'K': {
        const int mode = parameters_.empty() ? 0 : parameters_[0];
        if (mode == 0) erase(row_, column_, columns);
        if (mode == 1) erase(row_, 0, column_ + 1);
        if (mode == 2) erase(row_, 0, columns);
        break;
      }
      case 'J': {
        const int mode = parameters_.empty() ? 0 : parameters_[0];
        if (mode == 0) {
          erase(row_, column_, columns);
          for (int r = row_ + 1; r < rows; ++r) erase(r, 0, columns);
        } else if (mode == 1) {
          for (int r = 0; r < row_; ++r) erase(r, 0, columns);
          erase(row_, 0, column_ + 1);
        } else {
          clear();
        }
        break;
      }
      default: break;  // colours, modes and the rest change no text
    }
  }

  void feedByte(unsigned char byte) {
    switch (state_) {
      case State::escape: escapeByte(byte); return;
      case State::escapeSkipOne: state_ = State::text; return;
      case State::csi: csiByte(byte); return;
      case State::osc:
        if (byte == 0x07) state_ = State::text;
        if (byte == 0x1B) state_ = State::oscEscape;
        return;
      case State::oscEscape: state_ = State::text; return;
      case State::text: textByte(byte); return;
    }
  }

  // The byte after ESC.
  void escapeByte(unsigned char byte) {
    if (byte == '[') {
      state_ = State::csi;
      parameters_.clear();
      current_ = -1;
    } else if (byte == ']') {
      state_ = State::osc;
    } else if (byte == '(' || byte == ')' || byte == '*' || byte == '+' || byte == '#') {
      state_ = State::escapeSkipOne;
    } else {
      if (byte == 'M') place(row_ - 1, column_);
      state_ = State::text;
    }
  }

  // A byte of a control sequence: parameters, then the final byte.
  void csiByte(unsigned char byte) {
    if (byte >= '0' && byte <= '9') {
      current_ = (current_ < 0 ? 0 : current_) * 10 + (byte - '0');
    } else if (byte == ';') {
      parameters_.push_back(current_ < 0 ? 0 : current_);
      current_ = -1;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      if (current_ >= 0) parameters_.push_back(current_);
      csi(static_cast<char>(byte));
      state_ = State::text;
    }
  }

  // A byte of text: UTF-8 sequences, the few controls the program sends, printable characters.
  void textByte(unsigned char byte) {
    if (pendingBytes_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        pending_ = (pending_ << 6) | (byte & 0x3F);
        if (--pendingBytes_ == 0) put(pending_);
        return;
      }
      pendingBytes_ = 0;
    }
    if (byte == 0x1B) {
      state_ = State::escape;
    } else if (byte == '\r') {
      column_ = 0;
    } else if (byte == '\n') {
      lineFeed();
    } else if (byte == '\b') {
      column_ = std::max(0, std::min(column_, columns - 1) - 1);
    } else if (byte == '\t') {
      place(row_, (column_ / 8 + 1) * 8);
    } else if (byte >= 0xF0) {
      pending_ = byte & 0x07;
      pendingBytes_ = 3;
    } else if (byte >= 0xE0) {
      pending_ = byte & 0x0F;
      pendingBytes_ = 2;
    } else if (byte >= 0xC0) {
      pending_ = byte & 0x1F;
      pendingBytes_ = 1;
    } else if (byte >= 0x20 && byte != 0x7F) {
      put(byte);
    }
  }

  std::array<std::array<char32_t, columns>, rows> cells_{};
  int row_ = 0;
  int column_ = 0;
  char32_t last_ = U' ';
  State state_ = State::text;
  std::vector<int> parameters_;
  int current_ = -1;
  char32_t pending_ = 0;
  int pendingBytes_ = 0;
};

// The program in a pseudo-terminal of 80x25, with the screen it has drawn so far.
class Program {
 public:
  Program(const std::string& path, const fs::path& workDir, const fs::path& alsaConfig)
      : process_(path, workDir, alsaConfig, rows, columns) {}

  const VirtualTerminal& screen() const { return screen_; }
  void send(std::string_view keys) { process_.send(keys); }
  double cpuSeconds() const { return process_.cpuSeconds(); }

  // Reads what is there, waiting at most `timeout` for the first bytes. False when nothing came.
  bool readSome(Clock::duration timeout) {
    std::string output;
    if (!process_.readInto(output, timeout)) return false;
    screen_.feed(output);
    return true;
  }

  // Reads until the screen shows what is waited for; the time it did, or nullopt after the timeout.
  std::optional<Clock::time_point> waitFor(const std::function<bool(const VirtualTerminal&)>& done,
                                           Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      if (done(screen_)) return Clock::now();
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero() || process_.ended()) return std::nullopt;
      readSome(left);
    }
  }
  std::optional<Clock::time_point> waitForText(std::string_view text, Clock::duration timeout = 5s) {
    return waitFor(
        [text](const VirtualTerminal& s) {
          for (int r = 0; r < rows; ++r) {
            if (s.row(r).find(text) != std::string::npos) return true;
          }
          return false;
        },
        timeout);
  }

  // Reads everything that comes for the given time.
  void absorb(Clock::duration duration) {
    const auto end = Clock::now() + duration;
    for (auto left = end - Clock::now(); left > Clock::duration::zero() && !process_.ended();
         left = end - Clock::now()) {
      readSome(left);
    }
  }

 private:
  PtyProcess process_;
  VirtualTerminal screen_;
};

int fail(const std::string& what, const Program& program) {
  (void)std::fprintf(stderr, "quiz_bench: %s\n--- the screen:\n", what.c_str());
  for (int r = 0; r < rows; ++r) (void)std::fprintf(stderr, "%s\n", program.screen().row(r).c_str());
  return 1;
}

// The treble staff's letter for each screen row, row 1 first.
constexpr std::string_view trebleLetters = "CBAGFEDCBAGFEDCBAGF";

// Row 21 shows question `number` still waiting for its answer.
bool asking(const VirtualTerminal& s, int number) {
  const std::string prompt = s.row(20);
  return prompt.rfind(" " + std::to_string(number) + " . Name the note", 0) == 0 &&
         prompt.find("PRESS ENTER") == std::string::npos;
}

// The row (0 to 18) of the treble note head, -1 when there is none.
int noteRow(const VirtualTerminal& s) {
  for (int r = 0; r < 19; ++r) {
    if (s.at(r, 47) == U'█' && s.at(r, 48) == U'█' && s.at(r, 49) == U'█') return r;
  }
  return -1;
}

bool menuShown(const VirtualTerminal& s) { return s.row(17).find("Q- Quit program") != std::string::npos; }

// From the main menu: sets the time limit.
bool setTimeLimit(Program& program, std::string_view limit) {
  program.send("s");
  if (!program.waitForText("Enter time limit per answer")) return false;
  program.send(std::string(limit) + "\r");
  return program.waitFor(menuShown, 5s).has_value();
}

// After the twentieth question: through the results (and the name entry when the score ranks) back
// to the main menu.
bool finishRun(Program& program) {
  if (!program.waitForText("YOUR SCORE IS:")) return false;
  if (program.waitForText("Enter your name:", 300ms)) program.send("BENCH\r");
  if (!program.waitForText("Press ENTER to continue.")) return false;
  program.send("\r");
  return program.waitFor(menuShown, 5s).has_value();
}

// Key to feedback under the longest limit, with the CPU while the first question waits; leaves the
// number of the question last answered in `question`. 0, or the status of a failure.
int keyToFeedback(Program& program, std::chrono::seconds idleTime, int answeredQuestions, int& question) {
  // The longest limit, so that the question is still waiting when the measurement ends.
  if (!setTimeLimit(program, "3000")) return fail("the time limit was not taken", program);
  program.send("t");
  std::vector<double> latencies;
  question = 0;
  for (int run = 1; static_cast<int>(latencies.size()) < answeredQuestions;) {
    ++question;
    if (question > 20) {
      if (!finishRun(program)) return fail("the run did not end in the results", program);
      program.send("t");
      question = 1;
      ++run;
    }
    if (!program.waitFor([question](const VirtualTerminal& s) { return asking(s, question); }, 5s)) {
      return fail("question " + std::to_string(question) + " did not appear", program);
    }
    if (question == 1 && run == 1) {
      program.absorb(200ms);
      const double before = program.cpuSeconds();
      const auto from = Clock::now();
      program.absorb(idleTime);
      const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
      record("CPU while a question waits " + fixed(seconds, 0, "s"),
             fixed(100.0 * (program.cpuSeconds() - before) / seconds, 3, "% of a core"), "< 0.1 %");
    }
    const int row = noteRow(program.screen());
    if (row < 0) return fail("no note head on the staff", program);
    const char letter = trebleLetters[static_cast<std::size_t>(row)];
    const auto sent = Clock::now();
    program.send(std::string(1, letter));
    const auto praised = program.waitFor(
        [](const VirtualTerminal& s) { return s.row(20).find("YES!  THE NOTE IS") != std::string::npos; },
        5s);
    if (!praised) return fail(std::string("no feedback for ") + letter, program);
    latencies.push_back(milliseconds(*praised - sent));
    program.send("\r");
  }
  record("key to feedback: median of " + std::to_string(latencies.size()),
         fixed(percentile(latencies, 0.5), 3, "ms"), "< 0.5 ms");
  record("key to feedback: 99th percentile", fixed(percentile(latencies, 0.99), 3, "ms"), "-");

  return 0;
}

// How late the reveal comes under the shortest limit, from a run left at `question`. 0, or the status
// of a failure.
int timeoutLateness(Program& program, int timedOutQuestions, int question) {
  // Leave the run for the menu and time out every question under the shortest limit.
  if (question == 20) {
    if (!finishRun(program)) return fail("the run did not end in the results", program);
  } else {
    if (!program.waitFor([question](const VirtualTerminal& s) { return asking(s, question + 1); }, 5s)) {
      return fail("the next question did not appear", program);
    }
    program.send("q");
    if (!program.waitFor(menuShown, 5s)) return fail("Q did not leave the quiz", program);
  }
  if (!setTimeLimit(program, "100")) return fail("the time limit was not taken", program);
  program.send("t");
  std::vector<double> lateness;
  for (question = 1; static_cast<int>(lateness.size()) < timedOutQuestions; ++question) {
    if (question > 20) {
      if (!finishRun(program)) return fail("the run did not end in the results", program);
      program.send("t");
      question = 1;
    }
    const auto shown =
        program.waitFor([question](const VirtualTerminal& s) { return asking(s, question); }, 5s);
    if (!shown) return fail("question " + std::to_string(question) + " did not appear", program);
    const auto revealed = program.waitFor(
        [](const VirtualTerminal& s) { return s.row(20).find("PRESS ENTER") != std::string::npos; }, 5s);
    if (!revealed) return fail("no reveal after the limit", program);
    // From the question's screen arriving: the question's time begins just before it is sent, and the
    // clock is read in single precision, so a timeout can seem a little early.
    lateness.push_back(milliseconds(*revealed - *shown) - 1000.0);
    program.send("\r");
  }
  record("timeout after the 1 s limit: median of " + std::to_string(lateness.size()),
         fixed(percentile(lateness, 0.5), 3, "ms late"), "< 5 ms");
  record("timeout after the 1 s limit: worst", fixed(percentile(lateness, 1.0), 3, "ms late"), "-");
  record("timeout after the 1 s limit: earliest", fixed(percentile(lateness, 0.0), 3, "ms late"), "-");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = parseArguments(argc, argv, STAVORIX_PROGRAM);
  const bool quick = arguments.quick;
  const auto idleTime = quick ? 2s : 10s;
  const int answeredQuestions = quick ? 20 : 60;
  const int timedOutQuestions = quick ? 10 : 50;

  const Scratch scratch;

  {
    Program program(arguments.program, scratch.workDir(), scratch.alsaConfig());
    if (!program.waitForText("Enter monitor type", 10s))
      return fail("the title screen did not appear", program);
    program.send("m");
    if (!program.waitFor(menuShown, 5s)) return fail("the main menu did not appear", program);

    int question = 0;
    if (const int failed = keyToFeedback(program, idleTime, answeredQuestions, question); failed != 0)
      return failed;
    if (const int failed = timeoutLateness(program, timedOutQuestions, question); failed != 0) return failed;
  }

  printTable();
  return 0;
}
