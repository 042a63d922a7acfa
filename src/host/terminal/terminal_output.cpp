// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/terminal_signals.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void cannotStart(int error) {
  throw PlatformError(FailureCode::terminalFailure, FailurePlace::terminal,
                      "cannot start: " + errnoText(error));
}

// Whether two descriptors lead to the same terminal.
bool sameFile(int one, int other) {
  struct stat a {};
  struct stat b {};
  return fstat(one, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_rdev == b.st_rdev;
}

}  // namespace

std::string errnoText(int error) {
  std::string text = std::strerror(error);
  // "Too many open files" within a sentence; "I/O error" stays as it is.
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) != 0 &&
      std::islower(static_cast<unsigned char>(text[1])) != 0) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

// The terminal opened once more, for a description of our own that can be non-blocking without
// changing standard output, which the shell shares. Where that is not allowed (the terminal belongs
// to another user after su), standard output is made non-blocking for each write alone.
TerminalOutput::TerminalOutput()
    : terminal_(open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (terminal_ >= 0 && sameFile(terminal_, STDOUT_FILENO)) {
    ownDescriptor_ = true;
    return;
  }
  const int error = terminal_ < 0 ? errno : 0;
  if (terminal_ >= 0) close(terminal_);
  terminal_ = STDOUT_FILENO;
  if (error == EMFILE || error == ENFILE || error == ENOMEM) cannotStart(error);
}

TerminalOutput::~TerminalOutput() {
  if (ownDescriptor_) close(terminal_);
}

void TerminalOutput::add(std::string_view bytes) { pending_.append(bytes); }

bool TerminalOutput::writeSome() {
  if (pending_.empty()) return true;
  ssize_t written = 0;
  if (ownDescriptor_) {
    written = write(terminal_, pending_.data(), pending_.size());
  } else {
    const int flags = fcntl(terminal_, F_GETFL);
    (void)fcntl(terminal_, F_SETFL, flags | O_NONBLOCK);
    written = write(terminal_, pending_.data(), pending_.size());
    const int error = errno;
    (void)fcntl(terminal_, F_SETFL, flags);
    errno = error;
  }
  if (written > 0) {
    pending_.erase(0, static_cast<std::size_t>(written));
    return true;
  }
  if (written < 0 && errno == EINTR) return true;
  if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  // The terminal has gone (EIO after a hang-up, which the keyboard reports) or refuses what it is
  // sent: there is no one to show it to.
  pending_.clear();
  return true;
}

bool TerminalOutput::waitWritable(std::optional<Clock::time_point> until) {
  timespec wait{};
  if (until) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*until - Clock::now()).count();
    if (left > 0) {
      wait.tv_sec = static_cast<time_t>(left / 1000000000);
      wait.tv_nsec = static_cast<long>(left % 1000000000);
    }
  }
  pollfd watched[2] = {{terminal_, POLLOUT, 0}, {wakeDescriptor(), POLLIN, 0}};
  (void)ppoll(watched, 2, until ? &wait : nullptr, nullptr);  // EINTR: a signal, looked at next
  if ((watched[1].revents & POLLIN) == 0) return false;
  drainWakes();
  return true;
}

void TerminalOutput::send() {
  bool wakesTaken = false;
  while (!pending_.empty()) {
    if (writeSome()) continue;
    // The signal's handler also wakes the pipe, so one that comes after this look ends the wait.
    if (pendingEndSignal() != 0) break;
    wakesTaken = waitWritable(std::nullopt) || wakesTaken;
  }
  // What the wakes were for (a bell, a stop, a new size) is still noted; the next wait must see it.
  if (wakesTaken) wakeWaits();
}

bool TerminalOutput::finish() {
  while (!pending_.empty()) {
    if (writeSome()) continue;
    const auto now = Clock::now();
    if (pendingEndSignal() != 0 && !giveUpAt_) giveUpAt_ = now + endGrace;
    if (giveUpAt_ && now >= *giveUpAt_) {
      pending_.clear();
      return false;
    }
    (void)waitWritable(giveUpAt_);
  }
  return true;
}

}  // namespace stavorix::platform
