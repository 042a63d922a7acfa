// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Programs that the tests run beside themselves: a helper that plays sounds, a print server and its
// tools, the program itself without a terminal. Output goes to files (or is captured) so that a test
// can read what a child said.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace stavorix::testing {

struct ChildOptions {
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of the test's own
  std::vector<std::string> unset;                                // taken out of the test's own
  std::string stdoutPath = "/dev/null";
  std::string stderrPath = "/dev/null";
  // When set, the child's stdin, stdout and stderr instead: a terminal (the other side of a
  // pseudo-terminal the test holds), taken in a session of the child's own without becoming its
  // controlling terminal, so that only reading can find that it has gone.
  std::string terminal;
  std::string workDir;  // empty: the test's own
};

// Starts `argv[0]` (looked up in PATH, then in /usr/sbin and /sbin) and returns its process id;
// throws std::runtime_error when it cannot be started. The child is sent SIGTERM when the test
// program ends, however it ends, so that no server is left running after a crashed test.
pid_t startChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// Waits for the child to end, at most `limit`; after that it is killed. Returns its exit status, or
// -1 when it was killed or ended by a signal.
int waitChild(pid_t pid, std::chrono::milliseconds limit);

// Ends the child with SIGTERM (SIGKILL if it has not gone within a few seconds) and reaps it.
void stopChild(pid_t pid);

// Runs the command to its end (at most `limit`) and returns its exit status.
int runChild(const std::vector<std::string>& argv, const ChildOptions& options = {},
             std::chrono::milliseconds limit = std::chrono::seconds(30));

// Runs the command (looked up in PATH, without a shell) to its end and returns its exit status (128
// plus the signal for one ended by a signal) with what it wrote to stdout and stderr together.
std::pair<int, std::string> runCapturingOutput(const std::vector<std::string>& argv,
                                               const ChildOptions& options = {});

}  // namespace stavorix::testing
