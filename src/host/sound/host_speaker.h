// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PC speaker on the host: square waves played through ALSA's "default" PCM on a worker thread, so
// that beep() and tone() return at once while the sounds play one after another, each in full.
//
// Like the speaker it stands for, it never holds much: about two seconds of sound wait at most, and
// what does not fit is dropped, so that a key held down cannot queue minutes of beeps. Two beeps in a
// row have a short silence between them and are heard as two; tones follow one another without one.
// The worker keeps no more than a moment ahead of what is heard, also on a device that takes samples
// as fast as they come (a file), so that what is dropped or cut off is never already written.
//
// Every call on alsa-lib is made by the worker, libasound itself loaded (dlopen) by it at the first
// sound and let go of when it ends (at once when there is no device); the program's thread only hands
// sounds over and never waits on the device for long. A device that stops taking samples therefore
// holds the worker at most: a discard returns at once, the end waits for the sound a second at most,
// and a worker that is still stuck then is left behind. The worker is a plain std::thread; the end
// signals are blocked in it, so that their handlers run on the program's thread.
//
// When the device cannot be opened (no sound card, no libasound, a session over SSH) or the worker
// cannot be started, a beep rings the terminal's bell through the callback and tones are silent; there
// is no error. alsa-lib reports its troubles on stderr unless it has a handler of its own, which would
// write over the curses screen, so a handler that says nothing is installed before any other ALSA call.

#include "host/backend_only.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace stavorix::platform {

class AlsaSpeaker {
 public:
  // The sample rate of the PCM sent to the device.
  static constexpr unsigned sampleRate = 48000;
  static constexpr float beepHertz = 800.0F;
  static constexpr double beepSeconds = 0.25;
  static constexpr double ticksPerSecond = 18.2;
  // The silence between two beeps that follow each other.
  static constexpr double beepGapSeconds = 0.05;
  // The most sound that waits to be heard.
  static constexpr double queueSeconds = 2.0;
  // How long what is queued plays on when the program ends.
  static constexpr double endSeconds = 1.0;

  // `bell` rings when a beep cannot be played because there is no sound device. It is called by
  // beep(), on the thread that called it.
  explicit AlsaSpeaker(std::function<void()> bell);
  // Drops what is still queued and lets the worker close the device, waiting for that only a moment
  // (not at all when finish() found it stuck).
  ~AlsaSpeaker();
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;
  AlsaSpeaker(AlsaSpeaker&&) = delete;
  AlsaSpeaker& operator=(AlsaSpeaker&&) = delete;

  // About 800 Hz for a quarter of a second.
  void beep();
  // `hertz` for `ticks` of 1/18.2 s. A pitch that cannot sound (0 Hz, below 20 Hz, above half the
  // sample rate) is silence of the same length.
  void tone(float hertz, float ticks);
  // Returns when everything queued has been played (for the tests: it waits as long as that takes).
  void drain();
  // Lets what is queued play on for at most `seconds`, then drops the rest. Returns as soon as all of
  // it has been heard, when `stop` (asked every few milliseconds) says to end now, or a moment after
  // `seconds` whatever the device does; what is left is dropped either way.
  void finish(double seconds, const std::function<bool()>& stop);
  // Drops what is queued and stops the sound that is playing. Does not wait for the device.
  void discard();

  // What the worker and the speaker share; the worker keeps it alive as long as it runs, so that a
  // worker left behind in a stalled device never touches a speaker that is gone.
  struct Shared;

 private:
  static std::chrono::steady_clock::duration durationOf(double seconds);
  // Starts the worker at the first sound; false when there is no device to play on (a beep rings the
  // bell then). The first beep waits a moment for the device to open.
  bool ready(bool forBeep);

  std::function<void()> bell_;
  bool started_ = false;
  bool answered_ = false;  // a beep has waited for the device to open
  bool stuck_ = false;     // finish() gave up on the worker
  std::shared_ptr<Shared> shared_;
  std::thread worker_;  // not joinable when there is no worker to join
};

}  // namespace stavorix::platform
