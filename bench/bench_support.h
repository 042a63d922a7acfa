#pragma once
// What the benchmarks share: the real program in a pseudo-terminal of its own, the table of figures
// they print, and the small sums behind the figures.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stavorix::bench {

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
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::filesystem::path workDir() const { return root_ / "work"; }
  std::filesystem::path alsaConfig() const { return root_ / "asound.conf"; }

 private:
  std::filesystem::path root_;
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

// The program running in a pseudo-terminal, in a working directory of its own, with TERM
// xterm-256color, LANG C.UTF-8 and the given ALSA configuration; killed when this goes.
class PtyProcess {
 public:
  PtyProcess(const std::string& path, const std::filesystem::path& workDir,
             const std::filesystem::path& alsaConfig, int rows = 25, int columns = 80);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  void send(std::string_view keys);
  // Appends what the program has written, waiting at most `timeout` for the first bytes; false when
  // nothing came.
  bool readInto(std::string& output, Clock::duration timeout);
  // The program has closed the terminal: nothing more will come.
  bool ended() const { return ended_; }
  // User plus system CPU time of the process so far.
  double cpuSeconds() const;
  // A field of /proc/pid/status in kB (VmHWM, VmRSS); -1 when there is none.
  long statusKilobytes(std::string_view name) const;
  // The exit status once the program has ended (128 plus the signal for a signal), else nullopt.
  std::optional<int> reap();

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
};

}  // namespace stavorix::bench
