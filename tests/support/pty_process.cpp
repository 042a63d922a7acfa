// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pty_process.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace stavorix::testing {

// Runs a program on a pseudo-terminal of its own, sends it keys and gathers what it prints. The
// constructor forks, and the parent keeps the master side, through which all input and output
// pass. The waiting methods read in steps against a steady-clock deadline and search or drain the
// gathered output. reap() collects the exit status once and clears the pid, which tells the
// destructor that there is nothing left to kill.
PtyProcess::PtyProcess(const std::string& path, const std::filesystem::path& workDir,
                       const std::filesystem::path& alsaConfig, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    // setenv fails only for want of memory, and then the program's start shows it.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    if (alsaConfig.empty()) {
      unsetenv("ALSA_CONFIG_PATH");
    } else {
      setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
    }
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0) {
    // SIGKILL cannot be caught, so the blocking wait after it ends and leaves no zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
}

void PtyProcess::send(std::string_view keys) const {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");
}

bool PtyProcess::readInto(std::string& output, std::chrono::steady_clock::duration timeout) {
  pollfd watched{master_, POLLIN, 0};
  const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  // The timeout is split into seconds and nanoseconds: 1,500,000 microseconds become 1 s and
  // 500,000,000 ns.
  const timespec limit{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
  if (ppoll(&watched, 1, &limit, nullptr) <= 0) return false;
  std::array<char, 65536> buffer{};
  const ssize_t got = read(master_, buffer.data(), buffer.size());
  // On Linux, reading the master fails once the other side is closed, so an error counts as the
  // end just as 0 bytes do. ended_ tells this apart from a timeout, which also returns false.
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  output.append(buffer.data(), static_cast<std::size_t>(got));
  return true;
}

void PtyProcess::drain() {
  while (readSome(std::chrono::milliseconds(0))) {
  }
}

std::optional<std::chrono::steady_clock::time_point> PtyProcess::waitFor(
    std::string_view text, std::size_t from, std::chrono::steady_clock::duration timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Searched before the deadline is checked, so text already there is found even with a zero
    // timeout. Searching the gathered output also finds text that came split over two reads.
    if (output_.find(text, from) != std::string::npos) return Clock::now();
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return std::nullopt;
    readSome(left);
  }
}

std::optional<int> PtyProcess::waitExit(std::chrono::steady_clock::duration timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // A program whose output nobody reads can block on a full terminal buffer and never end.
    drain();
    if (const auto status = reap()) return status;
    // Short steps, so that the moment of the end is seen within a millisecond.
    readSome(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

double PtyProcess::cpuSeconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one is sought. Two characters on begins field 3, which is why the count below starts at 3 to
  // reach fields 14 and 15.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PtyProcess::statusKilobytes(std::string_view name) const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The colon must follow at once, so a name that is only the start of a longer one does not
    // match.
    if (line.rfind(name, 0) == 0 && line.size() > name.size() && line[name.size()] == ':') {
      return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

std::optional<int> PtyProcess::reap() {
  int status = 0;
  // WNOHANG makes waitpid() return 0 while the program still runs.
  if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  pid_ = -1;
  // A program ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace stavorix::testing
