/*
 * Runs other programs for the tests with fork and execve, and collects how they ended. The
 * executable's path, the argument array and the environment are all built before the fork, so that
 * the child has only system calls left to make. The process id from startChild then goes to
 * waitChild or stopChild, which reap the child, so an id is spent after one of them. Failures
 * before the fork are thrown; failures in the child show only as its exit status.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace stavorix::host_test {

namespace {

// A name with a slash is returned unchecked, so a wrong one shows up only when execve fails. With
// PATH "/a:/b", the name "lpd" is tried as /a/lpd, /b/lpd, /usr/sbin/lpd and /sbin/lpd.
std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* searchPath = std::getenv("PATH");
  std::string path = searchPath != nullptr ? searchPath : "/usr/bin:/bin";
  path += ":/usr/sbin:/sbin";
  std::size_t from = 0;
  while (from <= path.size()) {
    // After the last entry find gives npos, which min turns into the end of the string; `from`
    // then becomes size + 1 and the loop ends.
    const std::size_t to = std::min(path.find(':', from), path.size());
    std::string candidate = path.substr(from, to - from) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  throw std::runtime_error("program not found: " + name);
}

}  // namespace

pid_t startChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // A variable about to be set is dropped first, so that it stands in the new environment once.
    // One that is in both lists ends up set, as the additions come afterwards.
    bool dropped = false;
    for (const auto& [key, value] : options.environment) dropped = dropped || key == name;
    for (const auto& key : options.unset) dropped = dropped || key == name;
    if (!dropped) env.push_back(entry);
  }
  for (const auto& [key, value] : options.environment)
    env.push_back(std::string(key).append("=").append(value));

  const std::string program = findProgram(argv.at(0));
  // execve takes arrays of char*: copies that it may point into.
  std::vector<std::string> arguments = argv;
  // These pointers lead into the strings of `arguments` and `env`, so neither vector may change
  // before execve. A null pointer ends each array.
  std::vector<char*> args;
  args.reserve(arguments.size() + 1);
  for (auto& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Only calls that are safe between fork and exec from here on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the parent ended before prctl took effect, no signal would ever come; a changed parent
    // id shows that.
    if (getppid() != parent) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(program.c_str(), args.data(), envp.data());
    // Reached only when execve fails; the caller sees 127 as an ordinary exit status.
    _exit(127);
  }
  return pid;
}

int waitChild(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    // Checked after waitpid, so a child that has already ended is reported even with a limit of
    // zero.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stopChild(pid_t pid) {
  // To kill, 0 or a negative id means a process group or more, not one child.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Kills and reaps it when it does not go in time.
  waitChild(pid, std::chrono::seconds(5));
}

int runChild(const std::vector<std::string>& argv, const ChildOptions& options,
             std::chrono::milliseconds limit) {
  return waitChild(startChild(argv, options), limit);
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TempDir::TempDir() {
  // mkdtemp writes the name it chose over the X's, in the string itself.
  std::string pattern = (std::filesystem::temp_directory_path() / "stavorix-host-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace stavorix::host_test
