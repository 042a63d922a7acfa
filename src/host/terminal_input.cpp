// The keyboard: what curses decodes from the terminal becomes the program's keys, and every wait for
// one sleeps in the kernel until a key, a signal or the deadline comes.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

#include "host/terminal_keys.h"
#include "host/terminal_signals.h"
#include "host/terminal_state.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

// Consecutive wake-ups with input ready but no key to read: the terminal has gone (end of file).
constexpr int emptyWakeupsForHangup = 64;

constexpr double longestTimeoutSeconds = 86400.0;

}  // namespace

// Takes every key curses can give now; true when anything was read at all.
bool NcursesTerminal::State::readPendingInput() {
  bool readAny = false;
  for (;;) {
    wint_t character = 0;
    const int kind = wget_wch(stdscr, &character);
    if (kind == ERR) break;
    readAny = true;
    if (kind == KEY_CODE_YES) {
      if (auto key = keyFromKeyCode(static_cast<int>(character))) keys.push_back(*key);
    } else {
      keys.push_back(keyFromCharacter(static_cast<char32_t>(character)));
    }
  }
  // Keys typed while the notice hides the screen would act on something the user cannot see.
  if (tooSmall) keys.clear();
  return readAny;
}

// Sleeps until a key is pending (true) or the timeout passes (false); no timeout waits for a key.
// The timeout runs on the shown clock: while the screen is hidden a wait only ends for a key, though a
// look for a key (timeout 0) still returns at once.
bool NcursesTerminal::State::awaitKey(std::optional<double> timeoutSeconds) {
  // A wait of more than a day is as good as none, and keeps the deadline within the clock's range.
  if (timeoutSeconds && !(*timeoutSeconds <= longestTimeoutSeconds)) {
    timeoutSeconds = std::isnan(*timeoutSeconds) ? 0.0 : longestTimeoutSeconds;
  }
  const double seconds = timeoutSeconds.value_or(0.0) > 0.0 ? *timeoutSeconds : 0.0;
  const double deadline = shownClock.seconds() + seconds;
  for (;;) {
    serviceEvents();
    if (readPendingInput()) emptyWakeups = 0;
    if (!keys.empty()) return true;
    timespec wait{};
    timespec* waitFor = nullptr;
    if (timeoutSeconds && !(seconds > 0.0 && shownClock.hidden())) {
      const double left = deadline - shownClock.seconds();
      if (left <= 0.0) return false;
      // Rounded up, so that the wait does not end just short of the deadline time after time.
      const auto nanoseconds = static_cast<long long>(std::ceil(left * 1e9));
      wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
      wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
      waitFor = &wait;
    }
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
    const int ready = ppoll(watched, 2, waitFor, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throwTerminalFailure(std::string("waiting for a key: ") + std::strerror(errno));
    }
    const short input = watched[0].revents;
    if ((input & (POLLHUP | POLLERR | POLLNVAL)) != 0) throw ProgramInterrupted{SIGHUP};
    if ((input & POLLIN) != 0 && watched[1].revents == 0) {
      // Input was ready; if nothing comes of it time after time, the terminal is at its end.
      if (++emptyWakeups >= emptyWakeupsForHangup) throw ProgramInterrupted{SIGHUP};
    }
  }
}

std::optional<Key> NcursesTerminal::nextKey(std::optional<double> timeoutSeconds) {
  if (!state_->awaitKey(timeoutSeconds)) return std::nullopt;
  Key key = state_->keys.front();
  state_->keys.pop_front();
  return key;
}

bool NcursesTerminal::waitForKey(double timeoutSeconds) { return state_->awaitKey(timeoutSeconds); }

}  // namespace stavorix::platform
