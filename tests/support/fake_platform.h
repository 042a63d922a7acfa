// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scripted host for tests: keys that arrive at given virtual times, a virtual clock that moves on
// only when the program waits, recorded beeps and tones, a recording printer, and files held in
// memory. It needs nothing of the real host: a screen test that includes a host header does not
// build.

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/memory_files.h"

namespace stavorix::testing {

// Thrown when the program waits for a key that the script does not have: the run is over.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script has run out") {}
};

// Thrown when the program keeps asking for a key without waiting while none is there: on the virtual
// clock, which moves only when the program waits, such a loop would never end.
struct KeyPollSpins : std::runtime_error {
  KeyPollSpins() : std::runtime_error("the program polls for keys without ever waiting") {}
};

struct Sound {
  enum class Kind { beep, tone } kind;
  float hertz;  // 0 for a beep
  float ticks;  // 0 for a beep
  double at;    // virtual time when it was asked for
  friend bool operator==(const Sound&, const Sound&) = default;
};

// A printer that records what it is given and can be told to fail.
class FakePrinter final : public platform::LinePrinter {
 public:
  void startJob(StopCheck stopWanted) override;
  void printLine(std::string_view cp437) override;
  void printPart(std::string_view cp437) override;
  void finishJob() override;
  void cancelJob() noexcept override;

  std::vector<std::string> lines;  // every line printed, in order, its parts joined
  std::string partial;             // the parts of a line not yet ended
  std::size_t longestSend = 0;     // the most bytes given in one call
  int jobsStarted = 0;
  int jobsFinished = 0;
  bool jobOpen = false;
  bool failToStart = false;                   // startJob throws
  std::optional<std::size_t> failAfterLines;  // printLine and printPart throw once this many are printed
  bool failForWantOfMemory = false;           // what they throw then is std::bad_alloc
  // The printer keeps the call waiting once this many lines are printed: it asks the job's stop
  // check until that says stop (the call throws Stopped) or a thousand times, as a wait that runs
  // out (the call fails).
  std::optional<std::size_t> stallAfterLines;
  int stopChecks = 0;           // how often the stop check was asked
  int jobsCancelled = 0;        // jobs taken back, after a stop or a failure
  int cancelsAfterFailure = 0;  // of them, those taken back after a call of theirs failed

 private:
  StopCheck stopWanted_;
  bool failed_ = false;  // a call of the open job failed: only cancelJob() may follow
};

class FakePlatform final : public platform::Platform {
 public:
  // The virtual clock starts at 10:00:00.
  FakePlatform();
  ~FakePlatform() override;
  // One host per test, with its own files: never copied.
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;
  FakePlatform(FakePlatform&&) = delete;
  FakePlatform& operator=(FakePlatform&&) = delete;

  // --- The script.
  // A key that arrives at the virtual time given (seconds since midnight; earlier times arrive at once).
  void keyAt(double time, const platform::Key& key);
  // Keys arriving at the time of the last scripted key, or now if later: "typed ahead".
  void keys(std::string_view cp437Characters);
  void key(const platform::Key& key);
  // Keys arriving the given seconds after the last scripted key (or after now).
  void keyAfter(double seconds, const platform::Key& key);
  std::size_t pendingKeys() const { return script_.size(); }
  // Asked for a key when the script has none: a player that looks at the screen and answers. It gets
  // the timeout of the wait; returning nullopt lets the timeout pass (or ends the run when the wait
  // has none).
  std::function<std::optional<platform::Key>(std::optional<double> timeoutSeconds)> responder;

  // --- The virtual clock, seconds since midnight; it wraps to 0 at midnight.
  void setClock(double secondsSinceMidnight) { now_ = secondsSinceMidnight; }
  double now() const { return now_; }
  // The virtual time moves both clocks of the host, the time of day and the shown clock (which
  // starts equal to it); these set the two apart, as happens on a real host.
  // At the virtual time `at` the time of day is set forward by `seconds` (back, when negative), as
  // by daylight saving or `date -s`; the shown clock goes on as before.
  void jumpWallClock(double at, double seconds);
  // From the virtual time `from`, for `seconds`, the screen is hidden (the too-small notice, a
  // suspension): the shown clock stands still, no wait times out (a look for a key, timeout 0, still
  // returns at once), and keys scripted for that time arrive when the screen shows again.
  void hideScreen(double from, double seconds);

  // --- What the program did.
  std::vector<Sound> sounds;
  int beepCount() const;
  std::vector<Sound> tones() const;
  int showCount = 0;
  // The screen as last sent to the "terminal".
  platform::Screen shown;
  // Every screen sent, in order, while keepShownScreens is set (for animations).
  bool keepShownScreens = false;
  std::vector<platform::Screen> shownScreens;
  // Every wait for a key: the timeout asked for (nullopt: no timeout).
  std::vector<std::optional<double>> waits;
  FakePrinter fakePrinter;
  // A whole file of the program's directory, written or read byte for byte (empty when missing).
  void writeFile(const std::string& name, std::string_view bytes) { files_.writeFile(name, bytes); }
  std::string readFile(const std::string& name) const { return files_.readFile(name); }
  MemoryFileSystem& memoryFiles() { return files_; }

  // --- Platform.
  void show(const platform::Screen& screen) override;
  std::optional<platform::Key> nextKey(std::optional<double> timeoutSeconds) override;
  // Moves the clock on to the next scripted key, if it comes within the timeout, or else by the
  // timeout; the key stays in the script.
  bool waitForKey(double timeoutSeconds) override;
  double secondsSinceMidnight() override;
  double shownSeconds() override;
  void beep() override;
  void tone(float hertz, float ticks) override;
  platform::FileSystem& files() override { return files_; }
  platform::LinePrinter& printer() override { return fakePrinter; }

 private:
  struct ScriptedKey {
    double time = 0;
    platform::Key key;
  };
  struct WallJump {
    double at;
    double seconds;
  };
  struct HiddenTime {
    double from;
    double to;
  };
  double lastScriptTime() const;
  // When a key scripted for `time` arrives: then, or when the screen shows again.
  double arrival(double time) const;
  // The virtual time at which a wait that starts now times out.
  double deadlineAfter(double timeoutSeconds) const;
  std::optional<platform::Key> nextScriptedKey(std::optional<double> timeoutSeconds);

  MemoryFileSystem files_;
  std::deque<ScriptedKey> script_;
  std::optional<platform::Key> answered_;  // what the responder typed during a waitForKey()
  double now_ = 36000.0;
  std::vector<WallJump> wallJumps_;
  std::vector<HiddenTime> hidden_;  // in order of time, apart from each other
  int emptyPollsInARow_ = 0;  // polls with no timeout left that found no key, since the last key or wait
};

// The characters of a text as keys, one per character (CP437 bytes).
std::vector<platform::Key> keysOf(std::string_view cp437Characters);

}  // namespace stavorix::testing
