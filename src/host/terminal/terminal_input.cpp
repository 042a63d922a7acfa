// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard: the terminal's bytes are read as they come and decoded into the program's keys
// (key_decoder.h), and every wait for one sleeps in the kernel until a key, a signal, the deadline or
// the end of an escape delay comes.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

#include "codec/terminal_keys.h"
#include "host/terminal/terminal_database.h"
#include "host/terminal/terminal_state.h"
#include "host/terminal_signals.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double longestTimeoutSeconds = 86400.0;

// The terminal has gone: the program ends as on SIGHUP.
[[noreturn]] void hangUp() { throw ProgramInterrupted{SIGHUP}; }

timespec timespecOf(Clock::duration duration) {
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  timespec wait{};
  wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return wait;
}

// A wait of more than a day is as good as none, and keeps the deadline within the clock's range.
std::optional<double> boundedTimeout(std::optional<double> timeoutSeconds) {
  if (timeoutSeconds && !(*timeoutSeconds <= longestTimeoutSeconds)) {
    return std::isnan(*timeoutSeconds) ? 0.0 : longestTimeoutSeconds;
  }
  return timeoutSeconds;
}

// The wait until `decide` when that comes first; `waitFor` otherwise (nullopt: no limit).
std::optional<Clock::duration> soonerWait(std::optional<Clock::duration> waitFor,
                                          std::optional<Clock::time_point> decide, Clock::time_point now) {
  if (!decide) return waitFor;
  const Clock::duration untilDecided = *decide > now ? *decide - now : Clock::duration::zero();
  return !waitFor || untilDecided < *waitFor ? untilDecided : *waitFor;
}

// Sleeps until input, a signal or the wait is over (nullopt: no limit); what happened to the
// terminal's input, 0 when a signal or the end of the wait came first.
short pollInput(std::optional<Clock::duration> waitFor) {
  timespec wait{};
  if (waitFor) wait = timespecOf(*waitFor);
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
  const int ready = ppoll(watched, 2, waitFor ? &wait : nullptr, nullptr);
  if (ready < 0) {
    if (errno == EINTR) return 0;
    throwTerminalFailure(std::string("waiting for a key: ") + std::strerror(errno));
  }
  // Emptied only when a signal has woken it: what the signal asked for is noted in its flags, which
  // the next round of the wait looks at first.
  if ((watched[1].revents & POLLIN) != 0) drainWakes();
  return watched[0].revents;
}

}  // namespace

// The decoder learns the escape sequences of the terminal description, the modified keys among them.
void HostTerminal::State::startKeyboard() {
  std::string keyString;
  keyDecoder = codec::KeyDecoder(codec::keySequencesOf([&keyString](const char* name) -> const char* {
    keyString = capability(name);
    return keyString.empty() ? nullptr : keyString.c_str();
  }));
}

// Reads what the terminal has sent; true when anything came. The end of input or a read error is a
// hang-up. Called only when poll() has found input (or an error) there, so the read does not block.
// The bytes came after `since`, the last look at the input: while the program was busy they may have
// waited there, and the decoder takes them as having come as early as that.
bool HostTerminal::State::readTerminal(Clock::time_point since) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      keyDecoder.add(std::string_view(buffer, static_cast<std::size_t>(got)), since, Clock::now());
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    hangUp();
  }
}

// A wait with no end but a key or a signal: the read itself sleeps, so that a key costs one system
// call fewer than a poll and a read.
void HostTerminal::State::readUntilInput() {
  char buffer[4096];
  const ssize_t got = readUnlessSignalled(STDIN_FILENO, buffer, sizeof buffer);
  const int error = errno;
  const auto since = inputLookedAt;
  inputLookedAt = Clock::now();
  if (got > 0) {
    keyDecoder.add(std::string_view(buffer, static_cast<std::size_t>(got)), since, inputLookedAt);
  } else if (got < 0 && error == EINTR) {
    drainWakes();  // the signal's news is in its flags, which the next round looks at first
  } else if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
    inputBlocks = false;  // somebody else made the terminal non-blocking: poll for it from now on
  } else {
    hangUp();
  }
}

// Sleeps until input, a signal or the end of the wait, and reads what came.
void HostTerminal::State::lookAtInput(std::optional<Clock::duration> waitFor) {
  if (!waitFor && inputBlocks) {
    readUntilInput();
    return;
  }
  const short input = pollInput(waitFor);
  const auto since = inputLookedAt;
  inputLookedAt = Clock::now();
  if ((input & POLLNVAL) != 0) hangUp();
  if ((input & (POLLIN | POLLHUP | POLLERR)) != 0) {
    // A hang-up or an error with nothing to read would otherwise wake every poll at once.
    if (!readTerminal(since) && (input & (POLLHUP | POLLERR)) != 0) hangUp();
  }
}

// Moves the keys the bytes so far make into the queue; Ctrl-L draws the whole screen anew. The keys
// the bytes read make whole are taken first, as of the last look at the input. Only when none is
// there and bytes left over are to be decided by their time is the input looked at again, without
// waiting: what has come meanwhile may be their rest.
void HostTerminal::State::takeKeys() {
  while (auto key = keyDecoder.next(inputLookedAt)) keys.push_back(*key);
  if (const auto decide = keyDecoder.decideAt(); keys.empty() && decide && *decide <= Clock::now()) {
    lookAtInput(Clock::duration::zero());
    const auto now = Clock::now();
    while (auto key = keyDecoder.next(now)) keys.push_back(*key);
  }
  if (keyDecoder.takeRedrawRequest()) redrawAll();
  // Keys typed while the notice hides the screen would act on something the user cannot see.
  if (tooSmall) keys.clear();
}

// Sleeps until a key is pending (true) or the timeout passes (false); no timeout waits for a key.
// The timeout runs on the shown clock: while the screen is hidden a wait only ends for a key, though a
// look for a key (timeout 0) still returns at once.
bool HostTerminal::State::awaitKey(std::optional<double> timeoutSeconds) {
  timeoutSeconds = boundedTimeout(timeoutSeconds);
  const double seconds = timeoutSeconds.value_or(0.0) > 0.0 ? *timeoutSeconds : 0.0;
  const double deadline = shownClock.seconds() + seconds;
  bool looked = false;  // the terminal has been looked at once: a wait of 0 still reads what is there
  for (;;) {
    serviceEvents();
    takeKeys();
    if (!keys.empty()) return true;
    // Until input, a signal, the deadline, or the moment an Escape left over is to be decided. The
    // deadline counts only while the screen is shown.
    const auto now = Clock::now();
    std::optional<Clock::duration> waitFor;
    if (timeoutSeconds && !(seconds > 0.0 && shownClock.hidden())) {
      const double left = deadline - shownClock.seconds();
      if (looked && left <= 0.0) return false;
      // Rounded up, so that the wait does not end just short of the deadline time after time.
      waitFor = left > 0.0 ? std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(left))
                           : Clock::duration::zero();
    }
    // An Escape left over is decided when its delay is up.
    waitFor = soonerWait(waitFor, keyDecoder.decideAt(), now);
    lookAtInput(waitFor);
    looked = true;
  }
}

std::optional<Key> HostTerminal::nextKey(std::optional<double> timeoutSeconds) {
  if (!state_->awaitKey(timeoutSeconds)) return std::nullopt;
  Key key = state_->keys.front();
  state_->keys.pop_front();
  return key;
}

bool HostTerminal::waitForKey(double timeoutSeconds) { return state_->awaitKey(timeoutSeconds); }

}  // namespace stavorix::platform
