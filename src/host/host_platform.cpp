// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_platform.h"

#include "host/files/host_files.h"
#include "host/host_clock.h"
#include "host/printer/host_printer.h"
#include "host/sound/host_speaker.h"
#include "host/terminal/host_terminal.h"
#include "host/terminal_signals.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

class HostPlatform final : public Platform {
 public:
  explicit HostPlatform(const HostDirectories& directories)
      : speaker_([this] { terminal_.bell(); }), files_(directories.data, directories.installedDocs) {}

  void show(const Screen& screen) override { terminal_.show(screen); }
  std::optional<Key> nextKey(std::optional<double> timeoutSeconds) override {
    return terminal_.nextKey(timeoutSeconds);
  }
  bool waitForKey(double timeoutSeconds) override { return terminal_.waitForKey(timeoutSeconds); }
  double secondsSinceMidnight() override { return hostSecondsSinceMidnight(); }
  double shownSeconds() override { return terminal_.shownSeconds(); }
  void beep() override { speaker_.beep(); }
  void tone(float hertz, float ticks) override { speaker_.tone(hertz, ticks); }
  void endProgram(bool atOnce) override {
    if (atOnce) {
      speaker_.discard();
      return;
    }
    // The last sounds are heard, for a moment at most; an end signal meanwhile ends it at once.
    speaker_.finish(AlsaSpeaker::endSeconds, [] { return pendingEndSignal() != 0; });
    if (const int signal = pendingEndSignal(); signal != 0) throw ProgramInterrupted{signal};
  }
  FileSystem& files() override { return files_; }
  LinePrinter& printer() override { return printer_; }

 private:
  // Declared in this order so that the speaker, which may ring the terminal's bell, goes first.
  HostTerminal terminal_;
  AlsaSpeaker speaker_;
  PosixFileSystem files_;
  CupsPrinter printer_;
};

}  // namespace

std::unique_ptr<Platform> makeHostPlatform(const HostDirectories& directories) {
  return std::make_unique<HostPlatform>(directories);
}

}  // namespace stavorix::platform
