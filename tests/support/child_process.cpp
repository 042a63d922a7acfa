// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace stavorix::testing {

namespace {

// A name with a slash is returned as it is, without a check; other names are tried in each
// directory in turn and the first executable match wins. Throwing here, before the fork, lets the
// caller learn of a missing program as an exception instead of an exit status.
std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* searchPath = std::getenv("PATH");
  std::string path = searchPath != nullptr ? searchPath : "/usr/bin:/bin";
  path += ":/usr/sbin:/sbin";
  std::size_t from = 0;
  while (from <= path.size()) {
    // Without a further colon find() gives npos, and min turns that into the end of the string.
    // The last directory is still tried, then `from` becomes size + 1 and the loop ends.
    const std::size_t to = std::min(path.find(':', from), path.size());
    std::string candidate = path.substr(from, to - from).append("/").append(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  throw std::runtime_error("program not found: " + name);
}

// The test's environment with the options' changes.
std::vector<std::string> environmentFor(const ChildOptions& options) {
  // An inherited entry is dropped if its name is to be set or unset, and the new values are added
  // at the end, so a replaced variable does not appear twice. A name in both lists ends up set,
  // because `unset` acts on inherited entries only.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const auto& [key, value] : options.environment) dropped = dropped || key == name;
    for (const auto& key : options.unset) dropped = dropped || key == name;
    if (!dropped) env.push_back(entry);
  }
  for (const auto& [key, value] : options.environment)
    env.push_back(std::string(key).append("=").append(value));
  return env;
}

// execve takes arrays of char*: pointers into strings that outlive the call.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  // execve finds the end of each array by this null pointer.
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the child; with `output` (a pipe's writing end) its stdout and stderr go there instead of
// the options' files.
pid_t spawn(const std::vector<std::string>& argv, const ChildOptions& options, int output) {
  // Everything that allocates memory or can throw is done before the fork. The child has only the
  // forking thread, so a lock that another thread held at that moment, such as the allocator's,
  // would never be released there.
  std::vector<std::string> env = environmentFor(options);
  const std::string program = findProgram(argv.at(0));
  std::vector<std::string> arguments = argv;
  const std::vector<char*> args = pointersTo(arguments);
  const std::vector<char*> envp = pointersTo(env);

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Only calls that are safe between fork and exec from here on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended before prctl took effect, its death signal would not come any more. A
    // changed parent id shows this, and the child leaves by itself. Its exit status 126 stands for
    // a failed preparation, 127 below for a failed execve.
    if (getppid() != parent) _exit(126);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    int in = -1;
    int out = -1;
    int err = -1;
    if (!options.terminal.empty()) {
      setsid();
      in = open(options.terminal.c_str(), O_RDWR | O_NOCTTY);
      out = in;
      err = in;
    } else {
      in = open("/dev/null", O_RDONLY);
      out = output >= 0 ? output : open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      err = output >= 0 ? output : open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (in < 0 || out < 0 || err < 0) _exit(126);
    // The copies made by dup2 do not inherit the close-on-exec flag, so the three standard streams
    // survive execve while a pipe end marked with that flag is closed.
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
      _exit(126);
    execve(program.c_str(), args.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and the flushing of stdio
    // buffers, which the child has copied from the test program.
    _exit(127);
  }
  return pid;
}

}  // namespace

pid_t startChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  return spawn(argv, options, -1);
}

int waitChild(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    // Checked after waitpid, so a child that has already ended is still reported properly with a
    // limit of zero.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // After SIGKILL this wait may block: the child cannot ignore the signal, and it has to be
      // reaped so as not to stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stopChild(pid_t pid) {
  // kill() takes 0 and negative numbers as process groups, 0 being the test's own, so an id that
  // names no child must not reach it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Kills and reaps it when it does not go in time.
  waitChild(pid, std::chrono::seconds(5));
}

int runChild(const std::vector<std::string>& argv, const ChildOptions& options,
             std::chrono::milliseconds limit) {
  return waitChild(startChild(argv, options), limit);
}

std::pair<int, std::string> runCapturingOutput(const std::vector<std::string>& argv,
                                               const ChildOptions& options) {
  std::array<int, 2> pipeEnds{};
  if (pipe(pipeEnds.data()) != 0) throw std::runtime_error("pipe failed");
  const auto [reading, writing] = pipeEnds;
  // The child keeps only its stdout and stderr on the pipe: a server it leaves behind (tmux) that held
  // either end as well would keep the pipe from ever reaching its end.
  fcntl(reading, F_SETFD, FD_CLOEXEC);
  fcntl(writing, F_SETFD, FD_CLOEXEC);
  pid_t child = -1;
  try {
    child = spawn(argv, options, writing);
  } catch (...) {
    close(reading);
    close(writing);
    throw;
  }
  // The parent has to give up its own writing end, or read() below would never report the end of
  // the pipe.
  close(writing);
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(reading, buffer.data(), buffer.size());
    if (got > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(reading);
  int status = 0;
  // Waiting comes only after the pipe is read to its end: a child that writes more than the pipe
  // holds would block, and neither side would go on.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by SIGKILL, signal 9, gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

}  // namespace stavorix::testing
