// SPDX-License-Identifier: GPL-3.0-or-later
// Figures of how the program stops and what a printout costs: a printout of 100 MB without a line
// end on a CUPS server of the bench's own (peak memory, time, S to the title screen), 100 MB of
// 80-column CR LF lines beside the same size without line ends (paired runs), the end with a full
// queue of beeps and with a stalled sound device (Q and Enter, and SIGTERM during the end's wait for
// the sound), SIGTERM while the print server does not answer, and S and SIGTERM while the way to the
// server stalls in the middle of a document. It prints a table and judges nothing.
//
//   stop_bench [program] [--quick] [--printout-pairs=N] [--sound-only]

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "private_cupsd.h"

namespace {

using namespace stavorix::bench;
using namespace std::chrono_literals;
using stavorix::host_test::PrivateCupsd;
using stavorix::host_test::SilentPrintServer;
using stavorix::host_test::StallingRelay;
namespace fs = std::filesystem;

constexpr std::string_view titlePrompt = "Enter monitor type";
constexpr std::string_view printPrompt = "Press P to print instructions";
constexpr std::string_view stopHint = "Press S to stop printout.";
constexpr std::string_view quitPrompt = "conclude program";

// The program in a pseudo-terminal of 80x25, and everything it has written so far.
class Program {
 public:
  Program(const std::string& path, const fs::path& workDir, const fs::path& alsaConfig)
      : process_(path, workDir, alsaConfig) {}

  pid_t pid() const { return process_.pid(); }
  const std::string& output() const { return process_.output(); }
  void send(std::string_view keys) { process_.send(keys); }
  long statusKilobytes(std::string_view name) const { return process_.statusKilobytes(name); }

  std::optional<Clock::time_point> waitFor(std::string_view text, std::size_t from, Clock::duration timeout) {
    return process_.waitFor(text, from, timeout);
  }
  std::optional<Clock::time_point> waitFor(std::string_view text, Clock::duration timeout = 10s) {
    return waitFor(text, output().size(), timeout);
  }

  // Waits for the process to end: the time it was seen to end and its exit status.
  std::optional<std::pair<Clock::time_point, int>> waitExit(Clock::duration timeout) {
    const auto status = process_.waitExit(timeout);
    if (!status) return std::nullopt;
    return std::make_pair(Clock::now(), *status);
  }

  // How far the program has read the instruction file, in bytes (-1 when it has it not open).
  long instructionOffset() const {
    const fs::path fds = "/proc/" + std::to_string(pid()) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
      std::error_code linkError;
      if (fs::read_symlink(entry.path(), linkError).filename() != "INSTRUCT.DOC") continue;
      std::ifstream info("/proc/" + std::to_string(pid()) + "/fdinfo/" + entry.path().filename().string());
      std::string field;
      long position = -1;
      info >> field >> position;
      return position;
    }
    return -1;
  }

 private:
  PtyProcess process_;
};

// The environment the program is started with: a print server's client settings on top of ours.
void useEnvironment(const std::vector<std::pair<std::string, std::string>>& environment) {
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : PrivateCupsd::clientUnset()) unsetenv(name.c_str());
}

std::string seconds(double value) {
  return value < 1.0 ? fixed(value * 1000.0, 1, "ms") : fixed(value, 2, "s");
}

std::string medianAndMost(std::vector<double> values) {
  const double most = *std::max_element(values.begin(), values.end());
  return seconds(percentile(values, 0.5)) + " (most " + seconds(most) + ")";
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void fail(const std::string& what) { record(what, "failed", "-"); }

// 100 MB without a line end, printed whole, then again stopped with S a fifth of the way in.
void printout(const Arguments& arguments, const Scratch& scratch) {
  if (!PrivateCupsd::installed()) {
    record("printout of 100 MB", "skipped: cupsd is not installed (package cups)", "-");
    return;
  }
  constexpr long fileBytes = 100L * 1000 * 1000;
  {
    std::ofstream file(scratch.workDir() / "INSTRUCT.DOC", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (long written = 0; written < fileBytes; written += static_cast<long>(block.size())) {
      file.write(block.data(), static_cast<std::streamsize>(std::min<long>(fileBytes - written, 1 << 20)));
    }
  }
  PrivateCupsd cupsd;
  cupsd.addFileQueue("Bench");
  cupsd.makeDefault("Bench");
  useEnvironment(cupsd.clientEnvironment());

  {
    Program program(arguments.program, scratch.workDir(), scratch.alsaConfig());
    if (!program.waitFor(titlePrompt)) return fail("printout of 100 MB: no title screen");
    program.send("p");
    if (!program.waitFor(printPrompt)) return fail("printout of 100 MB: no prompt");
    const auto started = Clock::now();
    program.send("p");
    if (!program.waitFor(stopHint)) return fail("printout of 100 MB: no printing");
    const auto done = program.waitFor(titlePrompt, 300s);
    if (!done) return fail("printout of 100 MB: it did not end");
    record("printout of 100 MB without a line end: time", seconds(secondsBetween(started, *done)), "-");
    record("printout of 100 MB without a line end: peak memory (VmHWM)",
           fixed(static_cast<double>(program.statusKilobytes("VmHWM")) / 1024.0, 2, "MiB"), "< 16 MiB");
  }
  {
    Program program(arguments.program, scratch.workDir(), scratch.alsaConfig());
    if (!program.waitFor(titlePrompt)) return fail("printout stopped with S: no title screen");
    program.send("p");
    if (!program.waitFor(printPrompt)) return fail("printout stopped with S: no prompt");
    program.send("p");
    if (!program.waitFor(stopHint)) return fail("printout stopped with S: no printing");
    const auto deadline = Clock::now() + 120s;
    while (program.instructionOffset() < fileBytes / 5 && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    const std::size_t from = program.output().size();
    const auto pressed = Clock::now();
    program.send("s");
    const auto title = program.waitFor(titlePrompt, from, 30s);
    if (!title) return fail("printout stopped with S: no title screen after S");
    record("printout of 100 MB without a line end: S to the title screen",
           seconds(secondsBetween(pressed, *title)), "< 0.2 s");
  }
}

// Writes `bytes` of 'x' to `path`, with CR LF after every `lineBytes` of them (counted with the line
// end; 0: no line ends at all).
void writeFileOfLines(const fs::path& path, long bytes, long lineBytes) {
  std::string block;
  const long blockBytes = 1 << 20;
  if (lineBytes > 0) {
    const std::string line = std::string(static_cast<std::size_t>(lineBytes - 2), 'x') + "\r\n";
    while (static_cast<long>(block.size()) + lineBytes <= blockBytes) block += line;
  } else {
    block.assign(static_cast<std::size_t>(blockBytes), 'x');
  }
  std::ofstream file(path, std::ios::binary);
  for (long written = 0; written < bytes;) {
    const long piece = std::min<long>(bytes - written, static_cast<long>(block.size()));
    file.write(block.data(), static_cast<std::streamsize>(piece));
    written += piece;
  }
}

// Whether the file the queue printed into holds `expected` byte for byte, waiting (at most a
// minute) for the job to have gone through.
bool printedAsExpected(const fs::path& printed, const fs::path& expected, const std::string& tail) {
  std::error_code error;
  const auto wanted = fs::file_size(expected, error) + tail.size();
  const auto deadline = Clock::now() + 60s;
  while (fs::file_size(printed, error) != wanted && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::ifstream a(printed, std::ios::binary);
  std::ifstream b(expected, std::ios::binary);
  std::string chunkA(1 << 20, '\0');
  std::string chunkB(1 << 20, '\0');
  for (;;) {
    b.read(chunkB.data(), static_cast<std::streamsize>(chunkB.size()));
    const auto got = b.gcount();
    if (got == 0) break;
    a.read(chunkA.data(), got);
    if (a.gcount() != got ||
        chunkA.compare(0, static_cast<std::size_t>(got), chunkB, 0, static_cast<std::size_t>(got)) != 0) {
      return false;
    }
  }
  std::string rest(tail.size() + 1, '\0');
  a.read(rest.data(), static_cast<std::streamsize>(rest.size()));
  return static_cast<std::size_t>(a.gcount()) == tail.size() && rest.compare(0, tail.size(), tail) == 0;
}

// 100 MB of 80-column CR LF lines against 100 MB without a line end, in pairs of runs (the order
// alternating), each printed whole; the ratio of each pair's times, and whether the server got the
// file's bytes.
void printoutOfLines(const Arguments& arguments, const Scratch& scratch, int pairs) {
  if (!PrivateCupsd::installed()) {
    record("printout of 100 MB of lines", "skipped: cupsd is not installed (package cups)", "-");
    return;
  }
  constexpr long fileBytes = 100L * 1000 * 1000;
  const fs::path linesDir = scratch.workDir().parent_path() / "lines";
  const fs::path plainDir = scratch.workDir().parent_path() / "plain";
  fs::create_directories(linesDir);
  fs::create_directories(plainDir);
  writeFileOfLines(linesDir / "INSTRUCT.DOC", fileBytes, 80);
  writeFileOfLines(plainDir / "INSTRUCT.DOC", fileBytes, 0);
  PrivateCupsd cupsd;
  const fs::path printed = cupsd.addFileQueue("Bench");
  cupsd.makeDefault("Bench");
  useEnvironment(cupsd.clientEnvironment());

  // The time from P to the title screen; nullopt when the printout did not go through.
  const auto printOnce = [&](const fs::path& dir, const std::string& tail) -> std::optional<double> {
    std::error_code error;
    fs::remove(printed, error);
    Program program(arguments.program, dir, scratch.alsaConfig());
    if (!program.waitFor(titlePrompt)) return std::nullopt;
    program.send("p");
    if (!program.waitFor(printPrompt)) return std::nullopt;
    const auto started = Clock::now();
    program.send("p");
    if (!program.waitFor(stopHint)) return std::nullopt;
    const auto done = program.waitFor(titlePrompt, 300s);
    if (!done) return std::nullopt;
    const double taken = secondsBetween(started, *done);
    if (!printedAsExpected(printed, dir / "INSTRUCT.DOC", tail)) return -taken;
    return taken;
  };
  std::vector<double> linesTimes;
  std::vector<double> plainTimes;
  std::vector<double> ratios;
  bool sameBytes = true;
  for (int pair = 0; pair < pairs; ++pair) {
    std::optional<double> lines;
    std::optional<double> plain;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (pair % 2 == 0)) {
        lines = printOnce(linesDir, "");
      } else {
        plain = printOnce(plainDir, "\r\n");  // the last line gets its line end
      }
    }
    if (!lines || !plain) return fail("printout of 100 MB of lines: it did not go through");
    sameBytes = sameBytes && *lines > 0 && *plain > 0;
    linesTimes.push_back(std::abs(*lines));
    plainTimes.push_back(std::abs(*plain));
    ratios.push_back(std::abs(*lines) / std::abs(*plain));
  }
  record("printout of 100 MB of CR LF lines: time", medianAndMost(linesTimes), "-");
  record("  the same without line ends, paired: time", medianAndMost(plainTimes), "-");
  record("  lines against no line ends (median of paired ratios)", fixed(percentile(ratios, 0.5), 2, "x"),
         "<= 1.5x");
  record("  the print server got the file's bytes", sameBytes ? "yes" : "NO", "yes");
}

// A sound device that stops taking samples: a file device writing into a pipe that is held open
// and never read. Once the pipe is full, the device's next write waits for ever.
class StalledPipe {
 public:
  explicit StalledPipe(fs::path path) : path_(std::move(path)) {
    fs::remove(path_);
    if (mkfifo(path_.c_str(), 0600) == 0) reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~StalledPipe() {
    if (reader_ >= 0) close(reader_);
  }
  StalledPipe(const StalledPipe&) = delete;
  StalledPipe& operator=(const StalledPipe&) = delete;
  bool ready() const { return reader_ >= 0; }
  // Waits (at most `limit`) until the pipe is full but for a page.
  bool waitUntilFull(Clock::duration limit) const {
    const int capacity = fcntl(reader_, F_GETPIPE_SZ);
    const auto deadline = Clock::now() + limit;
    int held = 0;
    while (ioctl(reader_, FIONREAD, &held) == 0 && held < capacity - 4096) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

 private:
  fs::path path_;
  int reader_ = -1;
};

// One end with a full queue: the seconds from Enter (or from the signal) to the exit; nullopt with
// `failure` set when the program did not get there.
std::optional<double> endOnce(const Arguments& arguments, const Scratch& scratch, const fs::path& config,
                              const fs::path& sound, bool stalled, bool signalled, std::string& failure) {
  std::optional<StalledPipe> pipe;
  if (stalled) pipe.emplace(sound);
  failure = "no pipe";
  if (pipe && !pipe->ready()) return std::nullopt;
  if (!stalled) fs::remove(sound);
  Program program(arguments.program, scratch.workDir(), config);
  failure = "no title screen";
  if (!program.waitFor(titlePrompt)) return std::nullopt;
  program.send(std::string(200, 'z'));
  failure = "the pipe never filled";
  if (pipe && !pipe->waitUntilFull(20s)) return std::nullopt;
  program.send("q");
  failure = "no quit screen";
  if (!program.waitFor(quitPrompt)) return std::nullopt;
  Clock::time_point from = Clock::now();
  program.send("\r");
  if (signalled) {
    // Into the end's wait for the sound, then the signal.
    std::this_thread::sleep_for(200ms);
    from = Clock::now();
    kill(program.pid(), SIGTERM);
  }
  const auto ended = program.waitExit(60s);
  failure = "the program did not end";
  if (!ended) return std::nullopt;
  return secondsBetween(from, ended->first);
}

// At the title screen, refused keys each beep; then Q and Enter end the program normally, while the
// queue is full. The sound goes to a file at the pace of a real device, or (`stalled`) to a device
// that has stopped taking it.
void endWithFullQueue(const Arguments& arguments, const Scratch& scratch, int runs, bool stalled) {
  const std::string what = stalled ? "stalled sound device" : "full sound queue";
  const fs::path config = scratch.workDir().parent_path() / "asound-file.conf";
  const fs::path sound = scratch.workDir().parent_path() / (stalled ? "sound.fifo" : "sound.raw");
  std::ofstream(config) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                        << sound.string() << "\"\n  format \"raw\"\n}\n";
  std::vector<double> quitToExit;
  std::vector<double> termToExit;
  double heard = 0;
  for (int run = 0; run < runs; ++run) {
    for (const bool signalled : {false, true}) {
      std::string failure;
      const auto seconds = endOnce(arguments, scratch, config, sound, stalled, signalled, failure);
      if (!seconds) return fail("end with a " + what + ": " += failure);
      (signalled ? termToExit : quitToExit).push_back(*seconds);
      std::error_code error;
      if (!stalled && !signalled) heard = static_cast<double>(fs::file_size(sound, error)) / (2.0 * 48000.0);
    }
  }
  if (stalled) {
    record("stalled sound device, Q, Enter: Enter to exit", medianAndMost(quitToExit), "about 1 s");
  } else {
    record("200 refused keys, then Q, Enter: Enter to exit", medianAndMost(quitToExit), "about 1 s");
    record("  sound written in all (title scale, beeps, end)", fixed(heard, 2, "s"), "-");
  }
  record("  SIGTERM during the end's wait for the sound, to exit", medianAndMost(termToExit), "< 0.2 s");
}

// A print server that takes the connection and never answers.
void silentServer(const Arguments& arguments, const Scratch& scratch, int runs) {
  std::ofstream(scratch.workDir() / "INSTRUCT.DOC") << "A line to print.\r\n";
  std::vector<double> termToExit;
  for (int run = 0; run < runs; ++run) {
    const SilentPrintServer silent;
    useEnvironment(silent.clientEnvironment());
    Program program(arguments.program, scratch.workDir(), scratch.alsaConfig());
    if (!program.waitFor(titlePrompt)) return fail("silent print server: no title screen");
    program.send("p");
    if (!program.waitFor(printPrompt)) return fail("silent print server: no prompt");
    program.send("p");
    if (!silent.waitForClient(10s)) return fail("silent print server: no connection");
    std::this_thread::sleep_for(200ms);
    const auto from = Clock::now();
    kill(program.pid(), SIGTERM);
    const auto ended = program.waitExit(30s);
    if (!ended) return fail("silent print server: the program did not end");
    termToExit.push_back(secondsBetween(from, ended->first));
  }
  record("print server that does not answer: SIGTERM to exit", medianAndMost(termToExit), "< 0.2 s");
}

// A relay to the print server that stops passing the document on after a few megabytes: S (to the
// title screen) and SIGTERM (to the end) while the program waits on it, within the server limit.
void stalledServer(const Arguments& arguments, const Scratch& scratch, int runs) {
  if (!PrivateCupsd::installed()) {
    record("print server that stalls mid-document", "skipped: " + PrivateCupsd::missing(), "-");
    return;
  }
  {
    std::ofstream file(scratch.workDir() / "INSTRUCT.DOC", std::ios::binary);
    for (int i = 0; i < 200000; ++i) file << "A line of the instructions, of some fifty bytes.\r\n";
  }
  std::vector<double> sToTitle;
  std::vector<double> termToExit;
  for (int run = 0; run < 2 * runs; ++run) {
    const bool pressS = run % 2 == 0;
    PrivateCupsd cupsd;
    cupsd.addFileQueue("Bench");
    cupsd.makeDefault("Bench");
    const StallingRelay relay(cupsd.server(), std::size_t{1} << 20U);
    useEnvironment(cupsd.clientEnvironment());
    setenv("CUPS_SERVER", relay.socket().c_str(), 1);
    Program program(arguments.program, scratch.workDir(), scratch.alsaConfig());
    if (!program.waitFor(titlePrompt)) return fail("stalled print server: no title screen");
    program.send("p");
    if (!program.waitFor(printPrompt)) return fail("stalled print server: no prompt");
    program.send("p");
    // Held: the relay has stalled and the program has stopped reading the file.
    const auto deadline = Clock::now() + 30s;
    long last = -2;
    int still = 0;
    while (still < 3 && Clock::now() < deadline) {
      std::this_thread::sleep_for(30ms);
      const long now = program.instructionOffset();
      still = relay.stalled() && now == last ? still + 1 : 0;
      last = now;
    }
    if (still < 3) return fail("stalled print server: the printout was not held");
    const std::size_t from = program.output().size();
    const auto acted = Clock::now();
    if (pressS) {
      program.send("s");
      const auto title = program.waitFor(titlePrompt, from, 30s);
      if (!title) return fail("stalled print server: no title screen after S");
      sToTitle.push_back(secondsBetween(acted, *title));
    } else {
      kill(program.pid(), SIGTERM);
      const auto ended = program.waitExit(30s);
      if (!ended) return fail("stalled print server: the program did not end");
      termToExit.push_back(secondsBetween(acted, ended->first));
    }
  }
  record("print server that stalls mid-document: S to the title screen", medianAndMost(sToTitle), "< 0.2 s");
  record("print server that stalls mid-document: SIGTERM to exit", medianAndMost(termToExit), "< 0.2 s");
}

}  // namespace

int main(int argc, char** argv) {
  // "--printout-pairs=N": only the printout of lines against no line ends, in N pairs of runs.
  // "--sound-only": only the ends with a full queue and with a stalled device.
  int onlyPairs = 0;
  bool soundOnly = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.rfind("--printout-pairs=", 0) == 0) {
      onlyPairs = static_cast<int>(std::strtol(argv[i] + 17, nullptr, 10));
    } else if (word == "--sound-only") {
      soundOnly = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  const Arguments arguments = parseArguments(static_cast<int>(rest.size()), rest.data(), STAVORIX_PROGRAM);
  const int runs = arguments.quick ? 1 : 3;
  const Scratch scratch;
  if (onlyPairs > 0 || soundOnly) {
    if (onlyPairs > 0) printoutOfLines(arguments, scratch, onlyPairs);
    if (soundOnly) {
      endWithFullQueue(arguments, scratch, runs, false);
      endWithFullQueue(arguments, scratch, runs, true);
    }
    printTable();
    return 0;
  }
  endWithFullQueue(arguments, scratch, runs, false);
  endWithFullQueue(arguments, scratch, runs, true);
  silentServer(arguments, scratch, runs);
  stalledServer(arguments, scratch, runs);
  printout(arguments, scratch);
  printoutOfLines(arguments, scratch, runs);
  printTable();
  return 0;
}
