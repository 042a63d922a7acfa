// SPDX-License-Identifier: GPL-3.0-or-later
// Figures of the program in a bare pseudo-terminal (no multiplexer in between): start-up time, CPU
// while it waits, key-to-screen latency and memory. It prints a table and judges nothing.
//
//   terminal_bench [program] [--quick]
//
// Each figure is one row of the table; a new figure is one more call of `record` in main().

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"

namespace {

using namespace stavorix::bench;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The program in a pseudo-terminal of 80x25, and everything it has written so far.
class Program {
 public:
  Program(const std::string& path, const fs::path& workDir, const fs::path& alsaConfig)
      : started_(Clock::now()), process_(path, workDir, alsaConfig) {}

  pid_t pid() const { return process_.pid(); }
  Clock::time_point started() const { return started_; }
  const std::string& output() const { return process_.output(); }
  void send(std::string_view keys) { process_.send(keys); }
  double cpuSeconds() const { return process_.cpuSeconds(); }
  long statusKilobytes(std::string_view name) const { return process_.statusKilobytes(name); }
  bool readSome(Clock::duration timeout) { return process_.readSome(timeout); }
  std::optional<Clock::time_point> waitFor(std::string_view text, std::size_t from, Clock::duration timeout) {
    return process_.waitFor(text, from, timeout);
  }
  void drain() { process_.drain(); }
  std::optional<int> waitExit(Clock::duration timeout) { return process_.waitExit(timeout); }

  // Reads everything that comes for the given time; the number of bytes.
  std::size_t absorb(Clock::duration duration) {
    const auto end = Clock::now() + duration;
    const std::size_t before = output().size();
    for (auto left = end - Clock::now(); left > Clock::duration::zero(); left = end - Clock::now())
      readSome(left);
    return output().size() - before;
  }

 private:
  Clock::time_point started_;
  PtyProcess process_;
};

int fail(const std::string& what, const Program& program) {
  (void)std::fprintf(
      stderr, "terminal_bench: %s\n--- output so far (%zu bytes), last 400:\n%s\n", what.c_str(),
      program.output().size(),
      program.output().substr(program.output().size() > 400 ? program.output().size() - 400 : 0).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = parseArguments(argc, argv, STAVORIX_PROGRAM);
  const bool quick = arguments.quick;
  const auto idleTime = quick ? 2s : 10s;
  const int latencyKeys = 200;

  const Scratch scratch;

  int status = 0;
  {
    Program program(arguments.program, scratch.workDir(), scratch.alsaConfig());

    const auto title = program.waitFor("Enter monitor type", 0, 10s);
    if (!title) return fail("the title screen did not appear", program);
    record("start-up to the title screen", fixed(milliseconds(*title - program.started()), 1, "ms"), "-");

    // The title animates until a key is pressed: a few passes a second, asleep between them.
    {
      program.drain();
      const double cpuBefore = program.cpuSeconds();
      const auto from = Clock::now();
      const std::size_t bytes = program.absorb(idleTime);
      const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
      record("title animation " + fixed(seconds, 0, "s") + ": CPU",
             fixed(100.0 * (program.cpuSeconds() - cpuBefore) / seconds, 2, "% of a core"), "< 2 %");
      record("title animation: output", fixed(static_cast<double>(bytes) / seconds / 1024.0, 1, "KiB/s"),
             "< 20 KiB/s");
    }

    const std::size_t beforeMenu = program.output().size();
    const auto keyAt = Clock::now();
    program.send("m");
    const auto menu = program.waitFor("Q- Quit program", beforeMenu, 5s);
    if (!menu) return fail("the main menu did not appear", program);
    record("key to the main menu", fixed(milliseconds(*menu - keyAt), 2, "ms"), "-");

    // Waiting for a key at the menu.
    program.absorb(200ms);
    const double cpuBefore = program.cpuSeconds();
    const auto idleFrom = Clock::now();
    const std::size_t idleBytes = program.absorb(idleTime);
    const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleFrom).count();
    const double idlePercent = 100.0 * (program.cpuSeconds() - cpuBefore) / idleSeconds;
    record("CPU while the menu waits " + fixed(idleSeconds, 0, "s"), fixed(idlePercent, 3, "% of a core"),
           "< 0.1 %");
    record("output while the menu waits", fixed(static_cast<double>(idleBytes), 0, "bytes"), "0");

    // A key the menu does not offer: the answer is a bell.
    std::vector<double> latencies;
    for (int i = 0; i < latencyKeys; ++i) {
      program.drain();
      const std::size_t from = program.output().size();
      const auto sent = Clock::now();
      program.send(i % 2 == 0 ? "Z" : "z");
      const auto bell = program.waitFor("\a", from, 2s);
      if (!bell) return fail("no bell for key " + std::to_string(i), program);
      latencies.push_back(milliseconds(*bell - sent));
    }
    record("key to bell: median of " + std::to_string(latencyKeys),
           fixed(percentile(latencies, 0.5), 3, "ms"), "< 0.5 ms");
    record("key to bell: 99th percentile", fixed(percentile(latencies, 0.99), 3, "ms"), "< 2 ms");

    const long peak = program.statusKilobytes("VmHWM");
    // Judged by the private memory beside the bare ncurses program's (comparison_bench): most of the
    // peak is pages of shared libraries, which every program using them shares.
    record("peak resident memory (VmHWM)", fixed(static_cast<double>(peak) / 1024.0, 2, "MiB"), "-");
    // Where it goes: the program's own memory, and pages of shared libraries (shared with others).
    record("  of it now: private (RssAnon)",
           fixed(static_cast<double>(program.statusKilobytes("RssAnon")) / 1024.0, 2, "MiB"), "-");
    record("  of it now: shared libraries and program (RssFile)",
           fixed(static_cast<double>(program.statusKilobytes("RssFile")) / 1024.0, 2, "MiB"), "-");

    const std::size_t beforeQuit = program.output().size();
    program.send("q");
    if (!program.waitFor("conclude program", beforeQuit, 5s)) return fail("no quit screen", program);
    program.absorb(100ms);

    // Typing on the quit screen's line: each key changes one cell, echoed or wiped again.
    std::vector<double> echoes;
    std::vector<double> echoBytes[2];  // a letter, a Backspace
    for (int i = 0; i < latencyKeys; ++i) {
      program.drain();
      const std::size_t from = program.output().size();
      const auto sent = Clock::now();
      program.send(i % 2 == 0 ? "a" : "\x7f");
      if (!program.readSome(2s)) return fail("no echo for key " + std::to_string(i), program);
      echoes.push_back(milliseconds(Clock::now() - sent));
      program.absorb(2ms);  // the rest of the same update, if it came in parts
      echoBytes[i % 2].push_back(static_cast<double>(program.output().size() - from));
    }
    record("key to echo on a typed line: median", fixed(percentile(echoes, 0.5), 3, "ms"), "< 0.5 ms");
    record("key to echo on a typed line: 99th percentile", fixed(percentile(echoes, 0.99), 3, "ms"),
           "< 2 ms");
    record("bytes per echoed letter: most", fixed(percentile(echoBytes[0], 1.0), 0, "bytes"), "<= 4");
    record("bytes per Backspace on the line: most", fixed(percentile(echoBytes[1], 1.0), 0, "bytes"), "<= 4");

    program.send("\r");
    const auto exit = program.waitExit(5s);
    if (!exit) return fail("the program did not end after Enter", program);
    status = *exit;
    record("exit status after Q, Enter", std::to_string(status), "0");
  }

  printTable();
  return status == 0 ? 0 : 1;
}
