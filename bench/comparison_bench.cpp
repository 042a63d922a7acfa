// SPDX-License-Identifier: GPL-3.0-or-later
// The program beside two yardsticks built from bench/reference_terminal.cpp and measured in the same
// runs on the same machine: the bare ncurses program, and the same program linked with the C++
// runtime (libstdc++, libm and libgcc_s loaded although it uses none of them), so that what the
// shared runtime costs by itself is shown apart from what the program adds. Figures: start-up to the
// first full screen, private memory where the program waits at its main menu, key to bell, key to
// echo on a typed line.
//
// The programs run by turns, one after the other in each round, and each figure's ratio is the median
// of the ratios within the rounds (paired ratios): the moments of a busy machine then fall on both
// sides of a ratio alike. Start-up and memory are measured twice, with the system's own ALSA
// configuration, as a user has it, and with an empty one. It judges nothing.
//
//   comparison_bench [program bare-reference runtime-reference] [--quick]

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "private_cupsd.h"

namespace {

using namespace stavorix::bench;
using namespace std::chrono_literals;
using stavorix::host_test::PrivateCupsd;
namespace fs = std::filesystem;

// How to lead one of the programs to where it beeps on a key, and to its typed line.
struct Subject {
  const char* name;
  std::string path;
  std::string_view firstScreen;  // the last text of its first full screen
  std::string_view toBell;       // keys from the first screen to where a key beeps ("" if there)
  std::string_view bellScreen;   // what shows there
  std::string_view lineScreen;   // what shows once Q has opened the typed line
};

// The program, the bare reference and the reference with the C++ runtime, in this order everywhere.
constexpr std::size_t subjects = 3;
using Trio = std::array<double, subjects>;

// One of the programs in its pseudo-terminal, and everything it has written so far.
class Running {
 public:
  Running(const Subject& subject, const fs::path& workDir, const fs::path& alsaConfig)
      : subject_(subject), started_(Clock::now()), process_(subject.path, workDir, alsaConfig) {}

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
  // Nanoseconds the process has run on a processor so far, as the scheduler counts them (finer than
  // the clock ticks of its user and system time).
  double cpuNanoseconds() const {
    std::ifstream in("/proc/" + std::to_string(process_.pid()) + "/schedstat");
    double onCpu = 0;
    in >> onCpu;
    return onCpu;
  }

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
double startUp(const Subject& subject, const fs::path& workDir, const fs::path& alsaConfig) {
  Running running(subject, workDir, alsaConfig);
  const auto shown = running.waitFor(subject.firstScreen, 0, 10s);
  if (!shown) fail("the first screen did not appear", running);
  return milliseconds(*shown - running.started());
}

// Leads a program from its start to where a key beeps, and lets it settle there.
void leadToBell(Running& running) {
  const Subject& subject = running.subject();
  if (!running.waitFor(subject.firstScreen, 0, 10s)) fail("the first screen did not appear", running);
  if (!subject.toBell.empty()) {
    const std::size_t from = running.output().size();
    running.send(subject.toBell);
    if (!running.waitFor(subject.bellScreen, from, 5s)) fail("the screen that beeps did not appear", running);
  }
  running.readSome(200ms);
  running.drain();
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

// Microseconds of the program's processor time per refused key, over `keysPerRound` keys that each
// ring their bell before the next is sent: enough that the scheduler's count of one round is not
// a few wake-ups' worth.
constexpr int keysPerRound = 50;
double cpuPerRefusedKey(Running& running, int round) {
  const double before = running.cpuNanoseconds();
  for (int i = 0; i < keysPerRound; ++i) (void)keyToBell(running, round * keysPerRound + i);
  return (running.cpuNanoseconds() - before) / 1000.0 / keysPerRound;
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

// A figure measured for the three programs round by round: `measure(subject, round)` in each round,
// the programs in an order that turns with the round, so that none is always first.
struct Rounds {
  std::array<std::vector<double>, subjects> values;

  void run(int count, const std::function<double(std::size_t, int)>& measure) {
    for (int round = 0; round < count; ++round) {
      for (std::size_t k = 0; k < subjects; ++k) {
        const std::size_t subject = (k + static_cast<std::size_t>(round)) % subjects;
        values[subject].push_back(measure(subject, round));
      }
    }
  }
  double median(std::size_t subject) const { return percentile(values[subject], 0.5); }
  double high(std::size_t subject) const { return percentile(values[subject], 0.99); }
  // The median of the program's value over the reference's, round by round.
  double pairedRatio(std::size_t reference) const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < values[0].size(); ++i) {
      if (values[reference][i] > 0) ratios.push_back(values[0][i] / values[reference][i]);
    }
    return ratios.empty() ? 0 : percentile(ratios, 0.5);
  }
};

struct Row {
  std::string figure;
  std::array<std::string, subjects> values;
  std::string toBare;
  std::string toRuntime;
  std::string goal;
};

std::string ratioText(double ratio) { return ratio > 0 ? fixed(ratio, 2, "x") : "-"; }

Row pairedRow(std::string figure, const Rounds& rounds, int decimals, std::string_view unit,
              std::string goal) {
  Row row{std::move(figure),
          {},
          ratioText(rounds.pairedRatio(1)),
          ratioText(rounds.pairedRatio(2)),
          std::move(goal)};
  for (std::size_t k = 0; k < subjects; ++k) row.values[k] = fixed(rounds.median(k), decimals, unit);
  return row;
}

// A figure that is no median (a 99th percentile, a memory size): the plain ratio of the values.
Row plainRow(std::string figure, const Trio& values, int decimals, std::string_view unit, std::string goal) {
  Row row{std::move(figure),
          {},
          ratioText(values[1] > 0 ? values[0] / values[1] : 0),
          ratioText(values[2] > 0 ? values[0] / values[2] : 0),
          std::move(goal)};
  for (std::size_t k = 0; k < subjects; ++k) row.values[k] = fixed(values[k], decimals, unit);
  return row;
}

void printRows(const std::vector<Row>& rows) {
  const Row heading{"figure", {"stavorix", "bare", "C++ runtime"}, "to bare", "to runtime", "goal"};
  std::array<std::size_t, 7> widths{};
  auto cells = [](const Row& r) {
    return std::array<const std::string*, 7>{&r.figure, &r.values.at(0), &r.values.at(1), &r.values.at(2),
                                             &r.toBare, &r.toRuntime,    &r.goal};
  };
  for (const Row* r : {&heading}) {
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], cells(*r)[i]->size());
  }
  for (const Row& r : rows) {
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], cells(r)[i]->size());
  }
  auto line = [&](const Row& r) {
    const auto c = cells(r);
    std::printf("%-*s", static_cast<int>(widths[0]), c[0]->c_str());
    for (std::size_t i = 1; i + 1 < widths.size(); ++i)
      std::printf(" | %*s", static_cast<int>(widths[i]), c[i]->c_str());
    std::printf(" | %s\n", c[widths.size() - 1]->c_str());
  };
  line(heading);
  std::string rule(widths[0], '-');
  for (std::size_t i = 1; i < widths.size(); ++i) rule += "-|-" + std::string(widths[i], '-');
  std::printf("%s\n", rule.c_str());
  for (const Row& r : rows) line(r);
}

// Private memory once a printout of a short file has gone to the private print server and the program
// is back at its main menu, beside the references at theirs, round by round; everything a printout
// loads counts here. The system's ALSA configuration, as users have it. No goal: libcups, loaded at the
// first printout, stays loaded for the rest of the run, and the figure only shows what that costs.
Row printoutMemory(const std::array<Subject, subjects>& subject, const Scratch& scratch, bool quick) {
  {
    std::ofstream file(scratch.workDir() / "INSTRUCT.DOC", std::ios::binary);
    for (int i = 0; i < 200; ++i) file << "Line " << i << " of the instructions.\r\n";
  }
  PrivateCupsd cupsd;
  cupsd.addFileQueue("Bench");
  cupsd.makeDefault("Bench");
  for (const auto& [name, value] : cupsd.clientEnvironment()) (void)setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : PrivateCupsd::clientUnset()) (void)unsetenv(name.c_str());
  const int printouts = quick ? 3 : 7;
  Rounds memory;
  memory.run(printouts, [&](std::size_t k, int) {
    Running r(subject[k], scratch.workDir(), fs::path{});
    if (k == 0) {
      if (!r.waitFor(subject[k].firstScreen, 0, 10s)) fail("the first screen did not appear", r);
      std::size_t from = r.output().size();
      r.send("p");
      if (!r.waitFor("Press P to print instructions", from, 10s)) fail("no printout prompt", r);
      from = r.output().size();
      r.send("p");
      if (!r.waitFor(subject[k].firstScreen, from, 30s)) fail("the printout did not end", r);
    }
    leadToBell(r);
    const auto kilobytes = static_cast<double>(r.statusKilobytes("RssAnon"));
    const std::size_t from = r.output().size();
    r.send("q");
    if (!r.waitFor(r.subject().lineScreen, from, 5s)) fail("the typed line did not open", r);
    r.send("\r");
    if (!r.waitExit(5s)) fail("it did not end after Enter", r);
    return kilobytes;
  });
  Row row = pairedRow("private memory (RssAnon) after a printout, the references at the main menu, " +
                          std::to_string(printouts) + " rounds",
                      memory, 0, "KiB", "- (libcups kept)");
  std::filesystem::remove(scratch.workDir() / "INSTRUCT.DOC");
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths = {STAVORIX_PROGRAM, STAVORIX_REFERENCE, STAVORIX_RUNTIME_REFERENCE};
  bool quick = false;
  for (int i = 1, given = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quick") {
      quick = true;
    } else if (given < 3) {
      paths[static_cast<std::size_t>(given++)] = fs::absolute(argv[i]).string();
    }
  }
  const std::array<Subject, subjects> subject = {
      Subject{"stavorix", paths[0], "Enter monitor type", "m", "Q- Quit program", "conclude program"},
      Subject{"bare reference", paths[1], "REFERENCE READY", "", "REFERENCE READY", "Type a line:"},
      Subject{"runtime reference", paths[2], "REFERENCE READY", "", "REFERENCE READY", "Type a line:"}};
  const int startUps = quick ? 50 : 200;
  const int keys = quick ? 100 : 200;

  const Scratch scratch;
  struct Configuration {
    const char* name;  // as the figures name it
    fs::path path;
  };
  // An empty path leaves ALSA to the system's own configuration.
  const std::array<Configuration, 2> configurations = {Configuration{"system ALSA", {}},
                                                       Configuration{"empty ALSA", scratch.alsaConfig()}};
  std::vector<Row> rows;

  for (const Configuration& configuration : configurations) {
    Rounds startUpRounds;
    startUpRounds.run(startUps, [&](std::size_t k, int) {
      return startUp(subject[k], scratch.workDir(), configuration.path);
    });
    rows.push_back(pairedRow("start-up to the first full screen, " + std::string(configuration.name) + ", " +
                                 std::to_string(startUps) + " rounds",
                             startUpRounds, 2, "ms", "<= 1.05 to runtime"));
  }

  // Memory where each waits for a key after the same work, with each configuration.
  for (const Configuration& configuration : configurations) {
    std::vector<std::unique_ptr<Running>> running;
    running.reserve(subjects);
    for (const Subject& s : subject)
      running.push_back(std::make_unique<Running>(s, scratch.workDir(), configuration.path));
    Trio privateMemory{};
    for (std::size_t k = 0; k < subjects; ++k) {
      leadToBell(*running[k]);
      privateMemory[k] = static_cast<double>(running[k]->statusKilobytes("RssAnon"));
    }
    rows.push_back(plainRow("private memory (RssAnon) at the main menu, " + std::string(configuration.name),
                            privateMemory, 0, "KiB", "<= 1.3 to runtime"));
  }

  // Latency, all three running at once with the system's configuration; the keys go to one and the
  // others by turns.
  std::array<std::unique_ptr<Running>, subjects> running;
  for (std::size_t k = 0; k < subjects; ++k) {
    running[k] = std::make_unique<Running>(subject[k], scratch.workDir(), configurations[0].path);
    leadToBell(*running[k]);
  }
  Rounds bells;
  bells.run(keys, [&](std::size_t k, int i) { return keyToBell(*running[k], i); });
  rows.push_back(
      pairedRow("key to bell, " + std::to_string(keys) + " rounds", bells, 3, "ms", "<= 1.1 to bare"));
  rows.push_back(
      plainRow("key to bell: 99th percentile", {bells.high(0), bells.high(1), bells.high(2)}, 3, "ms", "-"));
  Rounds refusedKeyCpu;
  const int cpuRounds = keys;
  refusedKeyCpu.run(cpuRounds, [&](std::size_t k, int i) { return cpuPerRefusedKey(*running[k], i); });
  rows.push_back(pairedRow(
      "CPU time per refused key, " + std::to_string(cpuRounds) + " rounds of " + std::to_string(keysPerRound),
      refusedKeyCpu, 1, "us", "<= 1.1 to bare"));

  for (auto& r : running) {
    const std::size_t from = r->output().size();
    r->send("q");
    if (!r->waitFor(r->subject().lineScreen, from, 5s)) fail("the typed line did not open", *r);
    r->readSome(100ms);
  }
  Rounds echoes;
  echoes.run(keys, [&](std::size_t k, int i) { return keyToEcho(*running[k], i); });
  rows.push_back(pairedRow("key to echo on a typed line, " + std::to_string(keys) + " rounds", echoes, 3,
                           "ms", "<= 1.1 to bare"));
  rows.push_back(plainRow("key to echo on a typed line: 99th percentile",
                          {echoes.high(0), echoes.high(1), echoes.high(2)}, 3, "ms", "-"));

  int status = 0;
  for (auto& r : running) {
    r->send("\r");
    const auto exit = r->waitExit(5s);
    if (!exit) fail("it did not end after Enter", *r);
    if (*exit != 0) status = 1;
  }

  if (PrivateCupsd::installed()) rows.push_back(printoutMemory(subject, scratch, quick));

  printRows(rows);
  return status;
}
