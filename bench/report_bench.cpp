// SPDX-License-Identifier: GPL-3.0-or-later
// The report over long answer logs: logs of a million and of ten million lines, made here, read by
// `stavorix --report` as text and as CSV; the time each takes and the most memory it held, which
// must not grow with the log.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace stavorix::bench;

// A million lines of the three quizzes over a year, a few of them unreadable, as a keen student's log
// would be after some years; the same every time.
void writeLog(const std::filesystem::path& path, int lines) {
  static const std::array<const char*, 19> treble = {"F3", "G3", "A3", "B3", "C4", "D4", "E4",
                                                     "F4", "G4", "A4", "B4", "C5", "D5", "E5",
                                                     "F5", "G5", "A5", "B5", "C6"};
  static const std::array<const char*, 19> bass = {"A1", "B1", "C2", "D2", "E2", "F2", "G2", "A2", "B2", "C3",
                                                   "D3", "E3", "F3", "G3", "A3", "B3", "C4", "D4", "E4"};
  static const std::array<const char*, 6> values = {"32nd", "16th", "8th", "quarter", "half", "whole"};
  static const std::array<const char*, 3> kinds = {"up", "down", "rest"};
  static const std::array<char, 6> valueLetters = {'T', 'S', 'E', 'Q', 'H', 'W'};
  std::ofstream out(path, std::ios::binary);
  out << "when,quiz,time_limit,note,answer,keys,seconds,outcome\r\n";
  std::uint32_t seed = 19;
  const auto next = [&seed] {
    seed = seed * 1664525U + 1013904223U;
    return seed >> 8;
  };
  std::array<char, 128> line{};
  for (int i = 0; i < lines; ++i) {
    const int day = i * 365 / lines;
    const int second = static_cast<int>(next() % 86400);
    const unsigned pick = next();
    const int hundredths = static_cast<int>(next() % 900) + 40;
    const bool wrong = next() % 5 == 0;
    int written = 0;
    if (i % 1000 == 999) {
      written = std::snprintf(line.data(), line.size(), "a line the report cannot read\r\n");
    } else if (pick % 3 == 2) {
      const unsigned value = (pick / 3) % 6;
      const char letter = valueLetters[value];
      written = std::snprintf(line.data(), line.size(),
                              "2026-%02d-%02dT%02d:%02d:%02dZ,values,1000,%s-%s,%c,%s%c,%d.%02d,right\r\n",
                              day / 31 + 1, day % 28 + 1, second / 3600, second / 60 % 60, second % 60,
                              values[value], kinds[(pick / 18) % 3], letter, wrong ? "E" : "", letter,
                              hundredths / 100, hundredths % 100);
    } else {
      const auto& notes = pick % 3 == 0 ? treble : bass;
      const char* note = notes[(pick / 3) % 19];
      written = std::snprintf(line.data(), line.size(),
                              "2026-%02d-%02dT%02d:%02d:%02dZ,%s,1000,%s,%c,%s%c,%d.%02d,right\r\n",
                              day / 31 + 1, day % 28 + 1, second / 3600, second / 60 % 60, second % 60,
                              pick % 3 == 0 ? "treble" : "bass", note, note[0], wrong ? "D" : "", note[0],
                              hundredths / 100, hundredths % 100);
    }
    out.write(line.data(), written);
  }
}

struct Run {
  double seconds = 0;
  double peakMegabytes = 0;
  int status = -1;
};

// The program to its end, its stdout to a file; its time and its peak resident memory.
Run runReport(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): posix_spawn takes char*, and changes nothing
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // It says how many lines it skipped: known, and not for the table.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // In kilobytes on Linux. ru_maxrss is a member of a union in the C library's struct.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): the wait status macros
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The report over a log of so many lines, as text and as CSV, into the table; its peak memory, or -1
// when the report failed.
double measure(const Arguments& arguments, const Scratch& scratch, int lines) {
  const auto log = scratch.workDir() / "answers.csv";
  writeLog(log, lines);
  const auto bytes = std::filesystem::file_size(log);
  const std::string size = lines == 1000000 ? "1,000,000" : "10,000,000";
  double peak = 0;
  for (const bool csv : {false, true}) {
    std::vector<std::string> command = {arguments.program, "--report", "--log", log.string()};
    if (csv) command.emplace_back("--csv");
    // The best of three runs: the first also reads the log into the page cache.
    std::vector<double> times;
    double peakOfThese = 0;
    for (int i = 0; i < (arguments.quick ? 1 : 3); ++i) {
      const Run run = runReport(command, scratch.workDir() / "report.txt");
      if (run.status != 0) {
        (void)std::fprintf(stderr, "report_bench: the report ended with status %d\n", run.status);
        return -1;
      }
      times.push_back(run.seconds);
      peakOfThese = std::max(peakOfThese, run.peakMegabytes);
    }
    peak = std::max(peak, peakOfThese);
    const std::string what = std::string("--report") + (csv ? " --csv" : "") + " over " + size +
                             " log lines (" + fixed(static_cast<double>(bytes) / 1e6, 0, "MB") + ")";
    record(what + ": time, best of " + std::to_string(times.size()), fixed(percentile(times, 0.0), 3, "s"),
           lines == 1000000 ? "< 0.2 s" : "-");
    record(what + ": peak memory", fixed(peakOfThese, 1, "MB"), "< 16 MB");
  }
  std::filesystem::remove(log);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = parseArguments(argc, argv, STAVORIX_PROGRAM);
  const Scratch scratch;
  const double million = measure(arguments, scratch, 1000000);
  const double tenMillion = million < 0 ? -1 : measure(arguments, scratch, 10000000);
  if (tenMillion < 0) return 1;
  record("--report: peak memory, 10,000,000 lines against 1,000,000 (difference)",
         fixed(std::abs(tenMillion - million), 1, "MB"), "< 2 MB");
  printTable();
  return 0;
}
