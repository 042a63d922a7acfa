// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/terminal/terminal_output.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

// What the signal handlers leave for the program, and the pipe they wake its waits with: a handler
// reaches nothing but globals.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set by a handler
volatile std::sig_atomic_t endSignal = 0;
// The same news as a plain int, the type libcups asks for; it only ever goes from 0 to 1.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set by a handler
int endFlag = 0;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
volatile std::sig_atomic_t endSocket = -1;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set by a handler
volatile std::sig_atomic_t suspendPending = 0;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set by a handler
volatile std::sig_atomic_t redrawPending = 0;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the end of the pipe the waits watch
int wakeRead = -1;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): written by a handler
int wakeWrite = -1;
// The descriptor a wait reads in, blocking (-1: none), and whether a handler has made it non-blocking
// to end that read (see readUnlessSignalled).
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
volatile std::sig_atomic_t blockingRead = -1;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set by a handler
volatile std::sig_atomic_t blockingReadEnded = 0;

// What every handler does after noting its news: wakes the waits that poll, and ends a read that is a
// wait of its own. That read is restarted after the handler (SA_RESTART), and finds its descriptor
// non-blocking: it returns at once, or does not block to begin with when it had not begun.
void wakeFromHandler() {
  wakeWaits();
  const int descriptor = blockingRead;
  if (descriptor < 0 || blockingReadEnded != 0) return;
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0) {
    blockingReadEnded = 1;
  }
}

extern "C" void onEndSignal(int signal) {
  const int saved = errno;
  if (endSignal == 0) endSignal = signal;
  endFlag = 1;
  if (endSocket >= 0) shutdown(endSocket, SHUT_RD);
  wakeFromHandler();
  errno = saved;
}

extern "C" void onSuspendSignal(int /*signal*/) {
  const int saved = errno;
  suspendPending = 1;
  wakeFromHandler();
  errno = saved;
}

// SIGWINCH, and SIGCONT after a stop that did not come through our own suspend.
extern "C" void onRedrawSignal(int /*signal*/) {
  const int saved = errno;
  redrawPending = 1;
  wakeFromHandler();
  errno = saved;
}

// What a crash gives back, set once the terminal has been taken (see setCrashRestore).
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
volatile std::sig_atomic_t crashRestoreArmed = 0;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
int crashModesDescriptor = -1;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
termios crashModes{};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
int crashOutput = -1;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
bool crashOutputShared = false;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
char crashReset[256];
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by a handler
std::size_t crashResetLength = 0;

// The room of the crash handler's own stack: enough for the few calls it makes, and never less than
// the system asks for.
constexpr std::size_t crashStackRoom = std::size_t{64} * 1024;

// A crash: give the terminal back before the default action (a core dump) ends the program. Only
// async-signal-safe calls: the program may be in the middle of anything. SA_RESETHAND has already put the
// default action back.
extern "C" void onFatalSignal(int signal) {
  if (crashRestoreArmed != 0) {
    (void)tcsetattr(crashModesDescriptor, TCSANOW, &crashModes);
    const int flags = crashOutputShared ? fcntl(crashOutput, F_GETFL) : -1;
    if (flags >= 0) (void)fcntl(crashOutput, F_SETFL, flags | O_NONBLOCK);
    const ssize_t written = write(crashOutput, crashReset, crashResetLength);
    (void)written;  // a terminal that takes nothing keeps its screen; its modes are back already
    if (flags >= 0) (void)fcntl(crashOutput, F_SETFL, flags);
  }
  (void)raise(signal);  // should it fail, the fault comes again on return, under the default action
}

constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

// How often a wait for the foreground looks whether it has come. Nothing tells a running program
// that it has: a shell sends SIGCONT (which wakes the wait at once) only to a job that is stopped.
constexpr timespec foregroundCheckInterval{0, 200'000'000};

// Whether the program's process group is the terminal's foreground, or the terminal has none.
bool inForeground(int terminal) {
  const pid_t foreground = tcgetpgrp(terminal);
  return foreground < 0 || foreground == getpgrp();
}

[[noreturn]] void endBySignal(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(signal);
  _exit(128 + signal);
}

}  // namespace

TerminalSignals::TerminalSignals() {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw PlatformError(FailureCode::terminalFailure, FailurePlace::terminal,
                        "cannot start: " + errnoText(errno));
  }
  wakeRead = pipeEnds[0];
  wakeWrite = pipeEnds[1];
  endSignal = 0;
  endFlag = 0;
  suspendPending = 0;
  redrawPending = 0;
  auto install = [this](int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    struct sigaction old {};
    sigaction(signal, &action, &old);
    saved_.emplace_back(signal, old);
  };
  for (int signal : endSignals) install(signal, onEndSignal, SA_RESTART);
  install(SIGTSTP, onSuspendSignal, SA_RESTART);
  install(SIGWINCH, onRedrawSignal, SA_RESTART);
  install(SIGCONT, onRedrawSignal, SA_RESTART);
  const std::size_t room = std::max<std::size_t>(crashStackRoom, SIGSTKSZ);
  void* stack = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack != MAP_FAILED) {
    crashStack_.ss_sp = stack;
    crashStack_.ss_size = room;
    stackInstalled_ = sigaltstack(&crashStack_, &savedStack_) == 0;
    if (!stackInstalled_) munmap(stack, room);
  }
  for (int signal : fatalSignals) install(signal, onFatalSignal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
}

TerminalSignals::~TerminalSignals() {
  // Put back in the reverse order of their installing.
  std::for_each(saved_.rbegin(), saved_.rend(),
                [](const auto& entry) { sigaction(entry.first, &entry.second, nullptr); });
  clearCrashRestore();
  if (stackInstalled_) {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    (void)sigaltstack((savedStack_.ss_flags & SS_DISABLE) != 0 ? &none : &savedStack_, nullptr);
    munmap(crashStack_.ss_sp, crashStack_.ss_size);
  }
  close(wakeRead);
  close(wakeWrite);
  wakeRead = wakeWrite = -1;
}

void setCrashRestore(int modesDescriptor, const termios& modes, int output, bool sharedOutput,
                     std::string_view reset) {
  crashRestoreArmed = 0;
  crashModesDescriptor = modesDescriptor;
  crashModes = modes;
  crashOutput = output;
  crashOutputShared = sharedOutput;
  crashResetLength = std::min(reset.size(), sizeof crashReset);
  std::memcpy(crashReset, reset.data(), crashResetLength);
  crashRestoreArmed = 1;
}

void clearCrashRestore() { crashRestoreArmed = 0; }

int wakeDescriptor() { return wakeRead; }

void drainWakes() {
  if (wakeRead < 0) return;
  char buffer[64];
  while (read(wakeRead, buffer, sizeof buffer) > 0) {
  }
}

void wakeWaits() {
  if (wakeWrite < 0) return;
  const char byte = 0;
  const ssize_t written = write(wakeWrite, &byte, 1);
  (void)written;  // a full pipe already wakes the wait
}

ssize_t readUnlessSignalled(int descriptor, char* buffer, std::size_t size) {
  blockingReadEnded = 0;
  blockingRead = descriptor;  // from here on a handler ends the read
  ssize_t got = -1;
  int error = EINTR;
  if (endSignal == 0 && suspendPending == 0 && redrawPending == 0) {
    got = read(descriptor, buffer, size);
    error = errno;
  }
  blockingRead = -1;
  if (blockingReadEnded != 0) {
    // Blocking again: the descriptor is shared with the shell, and the next read is to sleep.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0) (void)fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    if (got < 0 && error == EAGAIN) error = EINTR;
  }
  errno = error;
  return got;
}

int pendingEndSignal() { return endSignal; }

int* endSignalFlag() { return &endFlag; }

void setEndSignalSocket(int socket) { endSocket = socket; }

bool takeSuspendRequest() {
  if (suspendPending == 0) return false;
  suspendPending = 0;
  return true;
}

bool takeRedrawRequest() {
  if (redrawPending == 0) return false;
  redrawPending = 0;
  return true;
}

void stopUntilContinued() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  pthread_sigmask(SIG_UNBLOCK, &stop, &before);
  (void)raise(SIGTSTP);  // stopped here until SIGCONT
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued in the background (`bg`, or `kill %1`, which sends SIGCONT after SIGTERM): the
  // terminal is not the program's to take, and an end signal ends it here.
  waitForForeground();
  redrawPending = 0;
}

void waitForForeground() {
  while (!inForeground(STDIN_FILENO) || !inForeground(STDOUT_FILENO)) {
    if (const int signal = endSignal; signal != 0) endBySignal(signal);
    pollfd wake{wakeRead, POLLIN, 0};
    ppoll(&wake, 1, &foregroundCheckInterval, nullptr);
    drainWakes();
  }
  if (const int signal = endSignal; signal != 0) endBySignal(signal);
  // Ctrl-Z cannot come from a terminal that belongs to another job; a stop asked for meanwhile is
  // past.
  suspendPending = 0;
}

}  // namespace stavorix::platform
