// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real program in a bare pseudo-terminal of its own, read and written byte for byte: for the
// benchmarks, which time what the program sends, with no terminal emulator in between.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace stavorix::testing {

// The program running in a pseudo-terminal, in a working directory of its own, with TERM
// xterm-256color, LANG C.UTF-8 and the given ALSA configuration (an empty path: the system's own);
// killed when this goes. Throws std::runtime_error when it cannot be started.
class PtyProcess {
 public:
  PtyProcess(const std::string& path, const std::filesystem::path& workDir,
             const std::filesystem::path& alsaConfig, int rows = 25, int columns = 80);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;
  PtyProcess(PtyProcess&&) = delete;
  PtyProcess& operator=(PtyProcess&&) = delete;

  pid_t pid() const { return pid_; }
  // Types the keys; a short write is reported on stderr (the figure that follows is then void).
  void send(std::string_view keys) const;
  // Appends what the program has written, waiting at most `timeout` for the first bytes; false when
  // nothing came.
  bool readInto(std::string& output, std::chrono::steady_clock::duration timeout);
  // What the program has written so far, as read by the calls below.
  const std::string& output() const { return output_; }
  // Reads into output(), waiting at most `timeout` for the first bytes; false when nothing came.
  bool readSome(std::chrono::steady_clock::duration timeout) { return readInto(output_, timeout); }
  // Takes in everything written up to now without waiting.
  void drain();
  // Reads until `text` appears in output() after `from`; the time it appeared, or nullopt after the
  // timeout.
  std::optional<std::chrono::steady_clock::time_point> waitFor(std::string_view text, std::size_t from,
                                                               std::chrono::steady_clock::duration timeout);
  // Waits for the program to end, reading what it writes meanwhile; its exit status, or nullopt after
  // the timeout.
  std::optional<int> waitExit(std::chrono::steady_clock::duration timeout);
  // The program has closed the terminal: nothing more will come.
  bool ended() const { return ended_; }
  // User plus system CPU time of the process so far.
  double cpuSeconds() const;
  // A field of /proc/pid/status in kB (VmHWM, VmRSS); -1 when there is none.
  long statusKilobytes(std::string_view name) const;
  // The exit status once the program has ended (128 plus the signal for a signal), else nullopt.
  std::optional<int> reap();

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace stavorix::testing
