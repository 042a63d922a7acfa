// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "support/virtual_terminal.h"

namespace {

using namespace stavorix::bench;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int rows = 25;
constexpr int columns = 80;

using stavorix::testing::VirtualTerminal;

// The program in a pseudo-terminal of 80x25, with the screen it has drawn so far.
class Program {
 public:
  Program(const std::string& path, const fs::path& workDir, const fs::path& alsaConfig)
      : process_(path, workDir, alsaConfig, rows, columns) {}

  const VirtualTerminal& screen() const { return screen_; }
  std::size_t bytesRead() const { return bytesRead_; }
  void send(std::string_view keys) { process_.send(keys); }
  double cpuSeconds() const { return process_.cpuSeconds(); }

  // Reads what is there, waiting at most `timeout` for the first bytes. False when nothing came.
  bool readSome(Clock::duration timeout) {
    std::string output;
    if (!process_.readInto(output, timeout)) return false;
    screen_.feed(output);
    bytesRead_ += output.size();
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
            if (s.rowText(r).find(text) != std::string::npos) return true;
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
  VirtualTerminal screen_{rows, columns, 7, 0};
  std::size_t bytesRead_ = 0;
};

int fail(const std::string& what, const Program& program) {
  (void)std::fprintf(stderr, "quiz_bench: %s\n--- the screen:\n", what.c_str());
  for (int r = 0; r < rows; ++r) (void)std::fprintf(stderr, "%s\n", program.screen().rowText(r).c_str());
  return 1;
}

// The treble staff's letter for each screen row, row 1 first.
constexpr std::string_view trebleLetters = "CBAGFEDCBAGFEDCBAGF";

// Row 21 shows question `number` still waiting for its answer.
bool asking(const VirtualTerminal& s, int number) {
  const std::string prompt = s.rowText(20);
  return prompt.rfind(" " + std::to_string(number) + " . Name the note", 0) == 0 &&
         prompt.find("PRESS ENTER") == std::string::npos;
}

// The row (0 to 18) of the treble note head, -1 when there is none.
int noteRow(const VirtualTerminal& s) {
  for (int r = 0; r < 19; ++r) {
    if (s.at(r, 47).glyph == U'█' && s.at(r, 48).glyph == U'█' && s.at(r, 49).glyph == U'█') return r;
  }
  return -1;
}

bool menuShown(const VirtualTerminal& s) {
  return s.rowText(17).find("Q- Quit program") != std::string::npos;
}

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

// The UTF-8 bytes of the glyphs that differ between two screens.
std::size_t changedGlyphBytes(const VirtualTerminal& before, const VirtualTerminal& after) {
  std::size_t bytes = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const VirtualTerminal::Cell& now = after.at(r, c);
      if (stavorix::testing::looksSame(before.at(r, c), now)) continue;
      bytes += now.glyph < 0x80 ? 1 : now.glyph < 0x800 ? 2 : 3;
    }
  }
  return bytes;
}

// Key to feedback under the longest limit, with the CPU while the first question waits; leaves the
// number of the question last answered in `question`. 0, or the status of a failure.
int keyToFeedback(Program& program, std::chrono::seconds idleTime, int answeredQuestions, int& question) {
  // The longest limit, so that the question is still waiting when the measurement ends.
  if (!setTimeLimit(program, "3000")) return fail("the time limit was not taken", program);
  program.send("t");
  std::vector<double> latencies;
  // A new question: the bytes sent for it, over the bytes of the glyphs that change (the least any
  // program sends for them).
  std::vector<double> questionBytes;
  std::vector<double> overGlyphs;
  std::optional<std::pair<VirtualTerminal, std::size_t>> lastQuestion;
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
    if (lastQuestion && question > 1) {
      program.absorb(5ms);  // the rest of the update, if it came in parts
      const std::size_t glyphBytes = changedGlyphBytes(lastQuestion->first, program.screen());
      const auto bytes = static_cast<double>(program.bytesRead() - lastQuestion->second);
      questionBytes.push_back(bytes);
      if (glyphBytes > 0) overGlyphs.push_back(bytes / static_cast<double>(glyphBytes));
    }
    lastQuestion.reset();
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
        [](const VirtualTerminal& s) { return s.rowText(20).find("YES!  THE NOTE IS") != std::string::npos; },
        5s);
    if (!praised) return fail(std::string("no feedback for ") + letter, program);
    latencies.push_back(milliseconds(*praised - sent));
    program.absorb(5ms);
    lastQuestion.emplace(program.screen(), program.bytesRead());
    program.send("\r");
  }
  record("key to feedback: median of " + std::to_string(latencies.size()),
         fixed(percentile(latencies, 0.5), 3, "ms"), "< 0.5 ms");
  record("key to feedback: 99th percentile", fixed(percentile(latencies, 0.99), 3, "ms"), "-");
  if (!questionBytes.empty()) {
    record("bytes per new question, monochrome: median of " + std::to_string(questionBytes.size()),
           fixed(percentile(questionBytes, 0.5), 0, "bytes"), "-");
    record("  over the bytes of the glyphs that change: median", fixed(percentile(overGlyphs, 0.5), 2, "x"),
           "<= 1.2");
  }

  return 0;
}

// The bytes of a new question in colour, where the note, the staff and the prompt each have a colour
// of their own: a run of the treble quiz from the main menu, answered right. 0, or the status of a
// failure.
int newQuestionsInColour(Program& program) {
  program.send("t");
  std::vector<double> questionBytes;
  std::vector<double> overGlyphs;
  for (int question = 1; question < 20; ++question) {
    if (!program.waitFor([question](const VirtualTerminal& s) { return asking(s, question); }, 5s))
      return fail("question " + std::to_string(question) + " did not appear", program);
    const int row = noteRow(program.screen());
    if (row < 0) return fail("no note head on the staff", program);
    program.send(std::string(1, trebleLetters[static_cast<std::size_t>(row)]));
    if (!program.waitFor(
            [](const VirtualTerminal& s) { return s.rowText(20).find("PRESS ENTER") != std::string::npos; },
            5s))
      return fail("no feedback", program);
    program.absorb(5ms);
    const VirtualTerminal before = program.screen();
    const std::size_t bytesBefore = program.bytesRead();
    program.send("\r");
    if (!program.waitFor([question](const VirtualTerminal& s) { return asking(s, question + 1); }, 5s))
      return fail("the next question did not appear", program);
    program.absorb(5ms);
    const auto bytes = static_cast<double>(program.bytesRead() - bytesBefore);
    questionBytes.push_back(bytes);
    overGlyphs.push_back(
        bytes / static_cast<double>(std::max<std::size_t>(1, changedGlyphBytes(before, program.screen()))));
  }
  record("bytes per new question, colour: median of " + std::to_string(questionBytes.size()),
         fixed(percentile(questionBytes, 0.5), 0, "bytes"), "-");
  record("  over the bytes of the glyphs that change: median", fixed(percentile(overGlyphs, 0.5), 2, "x"),
         "<= 1.2");
  record("  over the bytes of the glyphs that change: most", fixed(percentile(overGlyphs, 1.0), 2, "x"), "-");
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
        [](const VirtualTerminal& s) { return s.rowText(20).find("PRESS ENTER") != std::string::npos; }, 5s);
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
  {
    Program program(arguments.program, scratch.workDir(), scratch.alsaConfig());
    if (!program.waitForText("Enter monitor type", 10s))
      return fail("the title screen did not appear", program);
    program.send("c");
    if (!program.waitFor(menuShown, 5s)) return fail("the main menu did not appear", program);
    if (const int failed = newQuestionsInColour(program); failed != 0) return failed;
  }

  printTable();
  return 0;
}
