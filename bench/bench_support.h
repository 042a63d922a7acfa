// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmarks share: a directory to run the program in, the table of figures they print, and
// the small sums behind the figures. The program runs in a pseudo-terminal of its own
// (tests/support/pty_process.h).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace stavorix::bench {

using testing::PtyProcess;

using Clock = std::chrono::steady_clock;

// What a benchmark is run with: `[program] [--quick]`. The program's path is made absolute, since it
// runs in a directory of its own.
struct Arguments {
  std::string program;
  bool quick = false;
};
Arguments parseArguments(int argc, char** argv, const std::string& defaultProgram);

// A directory of the benchmark's own, removed when it goes: the program's working directory, and an
// ALSA configuration without devices, so that every beep is the terminal's bell.
class Scratch {
 public:
  Scratch();
  std::filesystem::path workDir() const { return root_.path() / "work"; }
  std::filesystem::path alsaConfig() const { return root_.path() / "asound.conf"; }

 private:
  testing::TempDir root_{"stavorix-bench"};
};

// One figure for the table: what it is, what was measured, and the goal ("-" for none).
void record(std::string figure, std::string value, std::string goal);
// Prints every recorded figure as one table.
void printTable();

// A value with a fixed number of decimals and its unit: "0.140 ms".
std::string fixed(double value, int decimals, std::string_view unit);
double milliseconds(Clock::duration duration);
// The value below which the fraction p of the values lie (p from 0 to 1).
double percentile(std::vector<double> values, double p);

}  // namespace stavorix::bench
