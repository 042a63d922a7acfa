// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signals the program answers, and the pipe through which their handlers wake every wait. The
// handlers only note what happened; the work (ending, suspending, redrawing) is done where the program
// next waits or draws, so a signal that comes while it is busy is acted on a moment later. Ctrl-C and
// Ctrl-Z stay with the terminal driver (cbreak mode keeps ISIG), so they arrive as SIGINT and SIGTSTP
// whatever the program is doing.

#include "host/backend_only.h"

#include <sys/types.h>
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace stavorix::platform {

// Installs the handlers for as long as it lives, and puts back what was there before. A crash
// (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT) is handled on a stack of its own, so that a
// stack overflow too gives the terminal back.
class TerminalSignals {
 public:
  // Throws PlatformError{terminalFailure, terminal} when the wake pipe cannot be made.
  TerminalSignals();
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  TerminalSignals(TerminalSignals&&) = delete;
  TerminalSignals& operator=(TerminalSignals&&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
  stack_t crashStack_{};  // mapped, and resident only once a crash uses it
  stack_t savedStack_{};
  bool stackInstalled_ = false;
};

// What a crash puts back before the program dies, with nothing but async-signal-safe calls: the
// terminal's modes as they were found (on `modesDescriptor`), and `reset`, bytes prepared while the
// program could still ask the terminal database for them, written to `output` without blocking
// (`sharedOutput`: a descriptor shared with the shell, made non-blocking for that write alone). Up to 255
// bytes.
void setCrashRestore(int modesDescriptor, const termios& modes, int output, bool sharedOutput,
                     std::string_view reset);
// The terminal is the shell's again: a crash now has nothing to put back.
void clearCrashRestore();

// The read end of the wake pipe: readable after any of the signals, or after wakeWaits().
int wakeDescriptor();
// Empties the wake pipe, so that the next wait sleeps again.
void drainWakes();
// Wakes the waits that poll, as a signal does (safe from any thread and from a handler); a read that
// is its own wait (readUnlessSignalled) only a signal ends.
void wakeWaits();

// A read of `descriptor` that is itself the wait for it: it blocks until bytes come, or until one of
// the signals does, when it returns -1 with errno EINTR, also when the signal came just before it
// began (its news is in the flags below by then). One system call where a poll and a read are two;
// only a signal wakes it, never wakeWaits(). -1 with EAGAIN when the descriptor was non-blocking
// already.
ssize_t readUnlessSignalled(int descriptor, char* buffer, std::size_t size);

// The signal that asked the program to end (SIGINT, SIGTERM, SIGHUP), or 0.
int pendingEndSignal();
// A flag that the end signals set to 1, for library calls that look at one to give up (libcups'
// connect does, every quarter of a second).
int* endSignalFlag();
// The socket whose reading an end signal shuts down (-1 for none), so that a library call that waits
// on it with no way to be told to stop (libcups waits a second for a server's first answer) returns
// at once. Writing stays possible, so that what is being sent can still be ended properly.
void setEndSignalSocket(int socket);
// Ctrl-Z was pressed since the last call.
bool takeSuspendRequest();
// The window changed size, or the program was continued, since the last call.
bool takeRedrawRequest();

// Stops the program as Ctrl-Z does until it is continued (fg or SIGCONT), and then, if it was
// continued in the background (bg), waits for the foreground. A stopped process takes no signal but
// SIGKILL until it is continued: SIGTERM and SIGHUP that came meanwhile end it then, before it takes
// the terminal again.
void stopUntilContinued();

// Waits, without taking the terminal or changing anything of it, until the program's process group
// is the terminal's foreground: a program started in the background (`stavorix &`, or under a
// program that makes a process group of its own) waits for `fg`. It keeps running meanwhile, so that
// SIGTERM, SIGHUP and SIGINT end it at once, by their own action, as a stopped process could not.
void waitForForeground();

}  // namespace stavorix::platform
