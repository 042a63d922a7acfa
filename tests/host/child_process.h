#pragma once
// Programs that the host tests run beside themselves: a helper that plays sounds, a print server and
// its tools. Output goes to files so that a test can read what a child said.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace stavorix::host_test {

struct ChildOptions {
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of the test's own
  std::vector<std::string> unset;                                // taken out of the test's own
  std::string stdoutPath = "/dev/null";
  std::string stderrPath = "/dev/null";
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

// The whole content of a file, empty when it cannot be read.
std::string readWholeFile(const std::string& path);

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace stavorix::host_test
