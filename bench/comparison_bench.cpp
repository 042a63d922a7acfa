// The program beside a bare ncurses program (reference_terminal), measured in the same run on the same
// machine: start-up to the first full screen, key to bell, key to echo on a typed line, and memory.
// Each figure is printed for both with the ratio of the program's to the reference's; the ratio is
// what the goals are set on, since the machine's own speed divides out. It judges nothing.
//
//   comparison_bench [program reference] [--quick]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"

namespace {

using namespace stavorix::bench;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How to lead one of the two programs to where it beeps on a key, and to its typed line.
struct Subject {
  const char* name;
  std::string path;
  std::string_view firstScreen;  // the last text of its first full screen
  std::string_view toBell;       // keys from the first screen to where a key beeps ("" if there)
  std::string_view bellScreen;   // what shows there
  std::string_view lineScreen;   // what shows once Q has opened the typed line
};

// One of the programs in its pseudo-terminal, and everything it has written so far.
class Running {
 public:
  Running(const Subject& subject, const Scratch& scratch)
      : subject_(subject),
        started_(Clock::now()),
        process_(subject.path, scratch.workDir(), scratch.alsaConfig()) {}

  const Subject& subject() const { return subject_; }
  Clock::time_point started() const { return started_; }
  void send(std::string_view keys) { process_.send(keys); }
  long statusKilobytes(std::string_view name) const { return process_.statusKilobytes(name); }
  const std::string& output() const { return process_.output(); }

  bool readSome(Clock::duration timeout) { return process_.readSome(timeout); }
  void drain() { process_.drain(); }
  std::optional<Clock::time_point> waitFor(std::string_view text, std::size_t from, Clock::duration timeout) {
    return process_.waitFor(text, from, timeout);
  }
  std::optional<int> waitExit(Clock::duration timeout) { return process_.waitExit(timeout); }

 private:
  const Subject& subject_;
  Clock::time_point started_;
  PtyProcess process_;
};

[[noreturn]] void fail(const std::string& what, const Running& running) {
  const std::string& out = running.output();
  (void)std::fprintf(stderr, "comparison_bench: %s: %s\n--- output so far (%zu bytes), last 400:\n%s\n",
                     running.subject().name, what.c_str(), out.size(),
                     out.substr(out.size() > 400 ? out.size() - 400 : 0).c_str());
  std::exit(1);
}

// Milliseconds from the start of the process to its first full screen.
double startUp(const Subject& subject, const Scratch& scratch) {
  Running running(subject, scratch);
  const auto shown = running.waitFor(subject.firstScreen, 0, 10s);
  if (!shown) fail("the first screen did not appear", running);
  return milliseconds(*shown - running.started());
}

// Milliseconds from a key to the bell it rings.
double keyToBell(Running& running, int i) {
  running.drain();
  const std::size_t from = running.output().size();
  const auto sent = Clock::now();
  running.send(i % 2 == 0 ? "Z" : "z");
  const auto bell = running.waitFor("\a", from, 2s);
  if (!bell) fail("no bell for key " + std::to_string(i), running);
  return milliseconds(*bell - sent);
}

// Milliseconds from a key on the typed line to the first byte of its echo; a letter and a Backspace
// by turns, so that the line stays short.
double keyToEcho(Running& running, int i) {
  running.drain();
  const auto sent = Clock::now();
  running.send(i % 2 == 0 ? "a" : "\x7f");
  if (!running.readSome(2s)) fail("no echo for key " + std::to_string(i), running);
  const double elapsed = milliseconds(Clock::now() - sent);
  running.readSome(2ms);  // the rest of the same update, if it came in parts
  return elapsed;
}

struct Pair {
  double program = 0;
  double reference = 0;
};

struct Row {
  std::string figure;
  std::string program;
  std::string reference;
  std::string ratio;
  std::string goal;
};

Row row(std::string figure, Pair values, int decimals, std::string_view unit, std::string goal) {
  const std::string ratio = values.reference > 0 ? fixed(values.program / values.reference, 2, "x") : "-";
  return {std::move(figure), fixed(values.program, decimals, unit), fixed(values.reference, decimals, unit),
          ratio, std::move(goal)};
}

void printRows(const std::vector<Row>& rows) {
  const Row heading{"figure", "stavorix", "reference", "ratio", "goal (ratio)"};
  std::size_t widths[5] = {};
  auto widen = [&](const Row& r) {
    widths[0] = std::max(widths[0], r.figure.size());
    widths[1] = std::max(widths[1], r.program.size());
    widths[2] = std::max(widths[2], r.reference.size());
    widths[3] = std::max(widths[3], r.ratio.size());
    widths[4] = std::max(widths[4], r.goal.size());
  };
  widen(heading);
  for (const Row& r : rows) widen(r);
  auto line = [&](const Row& r) {
    std::printf("%-*s | %*s | %*s | %*s | %s\n", static_cast<int>(widths[0]), r.figure.c_str(),
                static_cast<int>(widths[1]), r.program.c_str(), static_cast<int>(widths[2]),
                r.reference.c_str(), static_cast<int>(widths[3]), r.ratio.c_str(), r.goal.c_str());
  };
  line(heading);
  std::printf("%s-|-%s-|-%s-|-%s-|-%s\n", std::string(widths[0], '-').c_str(),
              std::string(widths[1], '-').c_str(), std::string(widths[2], '-').c_str(),
              std::string(widths[3], '-').c_str(), std::string(widths[4], '-').c_str());
  for (const Row& r : rows) line(r);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths = {STAVORIX_PROGRAM, STAVORIX_REFERENCE};
  bool quick = false;
  for (int i = 1, given = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quick") {
      quick = true;
    } else if (given < 2) {
      paths[static_cast<std::size_t>(given++)] = fs::absolute(argv[i]).string();
    }
  }
  const Subject program{"stavorix", paths[0],          "Enter monitor type",
                        "m",        "Q- Quit program", "conclude program"};
  const Subject reference{"reference", paths[1], "REFERENCE READY", "", "REFERENCE READY", "Type a line:"};
  const int startUps = quick ? 10 : 30;
  const int keys = quick ? 100 : 200;

  const Scratch scratch;
  std::vector<Row> rows;

  // Start-up, by turns, so that both see the same moments of a busy machine.
  {
    std::vector<double> programTimes;
    std::vector<double> referenceTimes;
    for (int i = 0; i < startUps; ++i) {
      programTimes.push_back(startUp(program, scratch));
      referenceTimes.push_back(startUp(reference, scratch));
    }
    rows.push_back(row("start-up to the first full screen: median of " + std::to_string(startUps),
                       {percentile(programTimes, 0.5), percentile(referenceTimes, 0.5)}, 2, "ms", "<= 2"));
  }

  // Both running at once, each led to where a key beeps; the keys go to one and the other by turns.
  Running a(program, scratch);
  Running b(reference, scratch);
  for (Running* running : {&a, &b}) {
    const Subject& subject = running->subject();
    if (!running->waitFor(subject.firstScreen, 0, 10s)) fail("the first screen did not appear", *running);
    if (!subject.toBell.empty()) {
      const std::size_t from = running->output().size();
      running->send(subject.toBell);
      if (!running->waitFor(subject.bellScreen, from, 5s))
        fail("the screen that beeps did not appear", *running);
    }
    running->readSome(200ms);
  }

  std::vector<double> bells[2];
  for (int i = 0; i < keys; ++i) {
    bells[0].push_back(keyToBell(a, i));
    bells[1].push_back(keyToBell(b, i));
  }
  rows.push_back(row("key to bell: median of " + std::to_string(keys),
                     {percentile(bells[0], 0.5), percentile(bells[1], 0.5)}, 3, "ms", "<= 1.2"));
  rows.push_back(row("key to bell: 99th percentile", {percentile(bells[0], 0.99), percentile(bells[1], 0.99)},
                     3, "ms", "-"));

  // Memory while both wait for a key, after the same work.
  const auto kibibytes = [](const Running& running, std::string_view field) {
    return static_cast<double>(running.statusKilobytes(field));
  };
  rows.push_back(row("private memory (RssAnon)", {kibibytes(a, "RssAnon"), kibibytes(b, "RssAnon")}, 0, "KiB",
                     "<= 1.5"));
  rows.push_back(
      row("peak resident memory (VmHWM)", {kibibytes(a, "VmHWM"), kibibytes(b, "VmHWM")}, 0, "KiB", "-"));

  for (Running* running : {&a, &b}) {
    const std::size_t from = running->output().size();
    running->send("q");
    if (!running->waitFor(running->subject().lineScreen, from, 5s))
      fail("the typed line did not open", *running);
    running->readSome(100ms);
  }
  std::vector<double> echoes[2];
  for (int i = 0; i < keys; ++i) {
    echoes[0].push_back(keyToEcho(a, i));
    echoes[1].push_back(keyToEcho(b, i));
  }
  rows.push_back(row("key to echo on a typed line: median of " + std::to_string(keys),
                     {percentile(echoes[0], 0.5), percentile(echoes[1], 0.5)}, 3, "ms", "<= 1.2"));
  rows.push_back(row("key to echo on a typed line: 99th percentile",
                     {percentile(echoes[0], 0.99), percentile(echoes[1], 0.99)}, 3, "ms", "-"));

  int status = 0;
  for (Running* running : {&a, &b}) {
    running->send("\r");
    const auto exit = running->waitExit(5s);
    if (!exit) fail("it did not end after Enter", *running);
    if (*exit != 0) status = 1;
  }

  printRows(rows);
  return status;
}
