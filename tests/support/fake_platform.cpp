// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_platform.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/failure.h"

namespace stavorix::testing {
namespace {

// Runs a program against a scripted keyboard, screen, sound and printer on a virtual clock. Tests
// queue keys, clock jumps and hidden times; nextKey() and waitForKey() then use up the script and
// move now_ on, while the other calls record what was asked or derive a time from now_. Scripted
// times are stored as given, and arrival() and deadlineAfter() work the hidden times in when a
// wait is resolved. Hidden times must therefore be given in order, before the waits they should
// affect.
constexpr double secondsPerDay = 86400.0;

}  // namespace

void FakePrinter::startJob(StopCheck stopWanted) {
  if (failToStart) {
    // Thrown before anything is changed, so a refused start counts as no job and leaves none open
    // to cancel.
    throw platform::PlatformError(platform::FailureCode::printerNotReady,
                                  platform::FailurePlace::printerOpen);
  }
  ++jobsStarted;
  jobOpen = true;
  failed_ = false;
  stopWanted_ = std::move(stopWanted);
}

void FakePrinter::printLine(std::string_view cp437) {
  // When this throws, no line is recorded and the earlier parts stay in `partial`.
  printPart(cp437);
  lines.push_back(std::move(partial));
  partial.clear();
}

void FakePrinter::printPart(std::string_view cp437) {
  // Only ended lines count: with a limit of 2, two lines are recorded and the next call throws,
  // whether it brings a line or a part. This test comes before the stall, so it wins when both
  // limits are reached.
  if (failAfterLines && lines.size() >= *failAfterLines) {
    failed_ = true;
    if (failForWantOfMemory) throw std::bad_alloc();
    throw platform::PlatformError(platform::FailureCode::printerRefused, platform::FailurePlace::printerLine);
  }
  if (stallAfterLines && lines.size() >= *stallAfterLines) {
    constexpr int waitSteps = 1000;
    for (int step = 0; step < waitSteps; ++step) {
      ++stopChecks;
      // A stop leaves failed_ unset, so the cancelJob() that follows is counted in jobsCancelled
      // but not in cancelsAfterFailure.
      if (stopWanted_ && stopWanted_()) throw Stopped{};
    }
    failed_ = true;
    throw platform::PlatformError(platform::FailureCode::printerNotReady,
                                  platform::FailurePlace::printerLine);
  }
  longestSend = std::max(longestSend, cp437.size());
  partial += cp437;
}

void FakePrinter::finishJob() {
  if (!jobOpen) return;
  // The job stays open here, so cancelJob() can still take it back and count it.
  if (failed_) throw std::logic_error("a job whose call failed is finished");
  jobOpen = false;
  ++jobsFinished;
}

void FakePrinter::cancelJob() noexcept {
  if (!jobOpen) return;
  jobOpen = false;
  ++jobsCancelled;
  if (failed_) ++cancelsAfterFailure;
  failed_ = false;
}

FakePlatform::FakePlatform() = default;

FakePlatform::~FakePlatform() = default;

double FakePlatform::lastScriptTime() const {
  // The last key queued counts, not the latest in time. With now_ at 36000 and that key at 36005,
  // keyAfter(2) gives 36007; once now_ is 36010 it gives 36012.
  return script_.empty() ? now_ : std::max(now_, script_.back().time);
}

// The queue keeps the order of the calls and is not sorted by time: a key queued behind a later
// one comes only after it.
void FakePlatform::keyAt(double time, const platform::Key& key) { script_.push_back({time, key}); }

void FakePlatform::jumpWallClock(double at, double seconds) { wallJumps_.push_back({at, seconds}); }

void FakePlatform::hideScreen(double from, double seconds) {
  if (!hidden_.empty() && from < hidden_.back().to) {
    throw std::logic_error("hidden times are given in order, apart from each other");
  }
  hidden_.push_back({from, from + seconds});
}

double FakePlatform::arrival(double time) const {
  for (const HiddenTime& hidden : hidden_) {
    // The end is exclusive: a key timed exactly at `to` is already in view and is not delayed.
    if (time >= hidden.from && time < hidden.to) return hidden.to;
  }
  return time;
}

double FakePlatform::deadlineAfter(double timeoutSeconds) const {
  // A look for a key takes no time, hidden or not.
  if (timeoutSeconds <= 0.0) return now_;
  // Only time in view counts: the wait goes through every hidden time in its way.
  double time = now_;
  double left = timeoutSeconds;
  for (const HiddenTime& hidden : hidden_) {
    if (hidden.to <= time) continue;
    if (hidden.from > time) {
      // A wait that runs out just as the screen is hidden ends there. Otherwise the time in view
      // is used up and the hidden time skipped: 10 s from 36000, hidden from 36004 to 36010,
      // leaves 6 s and ends at 36016.
      if (hidden.from - time >= left) break;
      left -= hidden.from - time;
    }
    time = hidden.to;
  }
  return time + left;
}

void FakePlatform::key(const platform::Key& key) { keyAt(lastScriptTime(), key); }

void FakePlatform::keys(std::string_view cp437Characters) {
  for (const auto& k : keysOf(cp437Characters)) key(k);
}

void FakePlatform::keyAfter(double seconds, const platform::Key& key) {
  keyAt(lastScriptTime() + seconds, key);
}

int FakePlatform::beepCount() const {
  return static_cast<int>(std::count_if(sounds.begin(), sounds.end(),
                                        [](const Sound& s) { return s.kind == Sound::Kind::beep; }));
}

std::vector<Sound> FakePlatform::tones() const {
  std::vector<Sound> out;
  std::copy_if(sounds.begin(), sounds.end(), std::back_inserter(out),
               [](const Sound& s) { return s.kind == Sound::Kind::tone; });
  return out;
}

void FakePlatform::show(const platform::Screen& screen) {
  ++showCount;
  shown = screen;
  if (keepShownScreens) shownScreens.push_back(screen);
}

std::optional<platform::Key> FakePlatform::nextKey(std::optional<double> timeoutSeconds) {
  auto key = nextScriptedKey(timeoutSeconds);
  // Only an empty look with no time to wait counts as a poll. A key or a real wait starts the
  // count again, and the 100001st empty poll in a row throws.
  if (key || !timeoutSeconds || *timeoutSeconds > 0.0) {
    emptyPollsInARow_ = 0;
  } else if (++emptyPollsInARow_ > 100000) {
    throw KeyPollSpins();
  }
  return key;
}

std::optional<platform::Key> FakePlatform::nextScriptedKey(std::optional<double> timeoutSeconds) {
  waits.push_back(timeoutSeconds);
  if (!script_.empty() && arrival(script_.front().time) <= now_) {
    auto key = script_.front().key;
    script_.pop_front();
    return key;
  }
  if (answered_) {
    // Typed during an earlier waitForKey(), so it is handed out before the responder is asked
    // again. Moving from an optional leaves it engaged, hence the reset.
    auto key = std::move(answered_);
    answered_.reset();
    return key;
  }
  if (script_.empty() && responder) {
    // The responder's key comes at once, without moving the clock; only a refusal lets the timeout
    // pass.
    if (auto key = responder(timeoutSeconds)) return key;
    if (!timeoutSeconds) throw ScriptExhausted();
    now_ = deadlineAfter(*timeoutSeconds);
    return std::nullopt;
  }
  if (script_.empty() && !timeoutSeconds) throw ScriptExhausted();
  // The 0.0 is never used as a time: without a timeout, an empty script has thrown above and the
  // next test skips the deadline.
  const double deadline = timeoutSeconds ? deadlineAfter(*timeoutSeconds) : 0.0;
  // A key due exactly at the deadline is still delivered, as in waitForKey(). With a key at 36005
  // and now_ at 36000, a 3 s wait ends empty at 36003, and a second one returns the key at 36005.
  if (script_.empty() || (timeoutSeconds && deadline < arrival(script_.front().time))) {
    now_ = deadline;
    return std::nullopt;
  }
  now_ = arrival(script_.front().time);
  auto key = script_.front().key;
  script_.pop_front();
  return key;
}

bool FakePlatform::waitForKey(double timeoutSeconds) {
  if (script_.empty() && responder) {
    // The player decides now; what it types stays pending for the next read.
    if (!answered_) answered_ = responder(timeoutSeconds);
    if (answered_) return true;
  }
  const double deadline = deadlineAfter(timeoutSeconds);
  if (!script_.empty() && arrival(script_.front().time) <= deadline) {
    // The key may have arrived before now_; the clock must not go back to it.
    now_ = std::max(now_, arrival(script_.front().time));
    return true;
  }
  now_ = deadline;
  return false;
}

double FakePlatform::secondsSinceMidnight() {
  double wall = now_;
  for (const WallJump& jump : wallJumps_) {
    if (jump.at <= now_) wall += jump.seconds;
  }
  const double sinceMidnight = std::fmod(wall, secondsPerDay);
  // fmod keeps the sign of its first argument: at 3600 with a jump of -7200, wall is -3600 and the
  // result 82800.
  return sinceMidnight < 0.0 ? sinceMidnight + secondsPerDay : sinceMidnight;
}

double FakePlatform::shownSeconds() {
  double inView = now_;
  for (const HiddenTime& hidden : hidden_) {
    // A hidden time still running counts only up to now_, which holds the shown clock still:
    // hidden from 36004 to 36020, it reads 36004 at 36010 and at 36015 alike.
    if (hidden.from < now_) inView -= std::min(now_, hidden.to) - hidden.from;
  }
  return inView;
}

void FakePlatform::beep() { sounds.push_back({Sound::Kind::beep, 0.0F, 0.0F, now_}); }

void FakePlatform::tone(float hertz, float ticks) {
  sounds.push_back({Sound::Kind::tone, hertz, ticks, now_});
}

std::vector<platform::Key> keysOf(std::string_view cp437Characters) {
  std::vector<platform::Key> out;
  // The cast keeps bytes above 127 from turning negative where char is signed.
  for (char c : cp437Characters) out.push_back(platform::Key::character(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace stavorix::testing
