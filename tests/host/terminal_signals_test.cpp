// SPDX-License-Identifier: GPL-3.0-or-later
// The read that is a wait of its own: it sleeps until bytes come or one of the program's signals
// does, whenever the signal comes, and leaves the descriptor as blocking as it found it. Each case runs
// in a child of its own, since the handlers and their news belong to the whole process.

#include "host/terminal_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

namespace stavorix::platform {
namespace {

enum class When { never, before, whileAsleep };

struct ReadCase {
  const char* what;
  int signal;
  When when;
  std::string waiting;  // bytes there before the read
  bool nonBlocking;     // the descriptor is non-blocking to begin with
  const char* outcome;
};

const ReadCase readCases[] = {
    {"bytes waiting", 0, When::never, "abc", false, "3 bytes, blocking, no news"},
    {"a window change while it sleeps", SIGWINCH, When::whileAsleep, "", false, "EINTR, blocking, redraw"},
    {"an end signal while it sleeps", SIGTERM, When::whileAsleep, "", false, "EINTR, blocking, end"},
    {"Ctrl-Z while it sleeps", SIGTSTP, When::whileAsleep, "", false, "EINTR, blocking, suspend"},
    {"a window change just before", SIGWINCH, When::before, "", false, "EINTR, blocking, redraw"},
    {"an end signal just before, bytes waiting", SIGTERM, When::before, "abc", false, "EINTR, blocking, end"},
    {"a descriptor non-blocking already", 0, When::never, "", true, "EAGAIN, non-blocking, no news"},
};

// The read of `c`, told as "<what it returned>, <the descriptor after>, <the news the handlers left>".
std::string readOnce(const ReadCase& c) {
  const TerminalSignals signals;
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  if (c.nonBlocking) (void)::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  if (!c.waiting.empty() && ::write(ends[1], c.waiting.data(), c.waiting.size()) < 0) return "no write";
  if (c.when == When::before) (void)std::raise(c.signal);
  ssize_t got = 0;
  int error = 0;
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    char buffer[16];
    got = readUnlessSignalled(ends[0], buffer, sizeof buffer);
    error = errno;
    returned = true;
  });
  if (c.when == When::whileAsleep) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // asleep by now, or else just before
    (void)::pthread_kill(reader.native_handle(), c.signal);
  }
  // A read that the signal did not end would sleep for ever: a byte ends it, and the outcome says so.
  for (int i = 0; i < 300 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!returned && ::write(ends[1], "!", 1) < 0) return "no rescue";
  reader.join();

  std::string outcome = got >= 0          ? std::to_string(got) + " bytes"
                        : error == EINTR  ? "EINTR"
                        : error == EAGAIN ? "EAGAIN"
                                          : std::strerror(error);
  outcome += (::fcntl(ends[0], F_GETFL) & O_NONBLOCK) != 0 ? ", non-blocking" : ", blocking";
  std::string news;
  if (pendingEndSignal() != 0) news += ", end";
  if (takeSuspendRequest()) news += ", suspend";
  if (takeRedrawRequest()) news += ", redraw";
  return outcome + (news.empty() ? ", no news" : news);
}

TEST(ReadUnlessSignalled, EndsForEverySignalWheneverItComesAndLeavesTheDescriptorBlocking) {
  for (const ReadCase& c : readCases) {
    SCOPED_TRACE(c.what);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(said[0]);
      const std::string outcome = readOnce(c);
      ::_exit(::write(said[1], outcome.data(), outcome.size()) == static_cast<ssize_t>(outcome.size()) ? 0
                                                                                                       : 1);
    }
    ::close(said[1]);
    std::string outcome;
    char buffer[256];
    for (ssize_t got = ::read(said[0], buffer, sizeof buffer); got > 0;
         got = ::read(said[0], buffer, sizeof buffer)) {
      outcome.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(said[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(outcome, c.outcome);
  }
}

}  // namespace
}  // namespace stavorix::platform
