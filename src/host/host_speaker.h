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
// The device is opened at the first sound. When it cannot be opened (no sound card, a session over
// SSH) a beep rings the terminal's bell through the callback and tones are silent; there is no error.
// alsa-lib reports its troubles on stderr unless it has a handler of its own, which would write over
// the curses screen, so a handler that says nothing is installed before any other ALSA call.

#include "host/backend_only.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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

  // `bell` rings when a beep cannot be played because there is no sound device. It is called on the
  // thread that called beep().
  explicit AlsaSpeaker(std::function<void()> bell);
  // Drops what is still queued.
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
  // Returns when everything queued has been played.
  void drain();
  // Lets what is queued play on for at most `seconds`, then drops the rest. Returns as soon as all of
  // it has been heard, or when `stop` (asked every few milliseconds) says to end now; what is left is
  // dropped either way.
  void finish(double seconds, const std::function<bool()>& stop);
  // Drops what is queued and stops the sound that is playing.
  void discard();

 private:
  using Clock = std::chrono::steady_clock;

  struct Sound {
    float hertz = 0;
    double seconds = 0;
    bool beep = false;
  };

  // Opens the device at the first sound; false when there is none.
  bool ready();
  void enqueue(Sound sound);
  void run();
  enum class Outcome {
    played,
    cut,   // a discard, or the end's time ran out: nothing more is to be played
    lost,  // the device failed for good
  };
  // Writes one sound to the device.
  Outcome play(const Sound& sound);
  // Waits while what is written runs too far ahead of what is heard; false when the sound is to end
  // here (a discard, or the end's time is up).
  bool keepPace();
  // Waits, open to new sounds, while the device plays what it holds; then lets it stop.
  void settle(std::unique_lock<std::mutex>& lock);
  bool write(const std::int16_t* samples, std::size_t frames);

  std::function<void()> bell_;
  void* pcm_ = nullptr;  // the snd_pcm_t, kept out of this header
  bool tried_ = false;
  std::atomic<bool> lost_{false};
  std::atomic<bool> dropping_{false};

  std::mutex mutex_;
  std::condition_variable wake_;  // for the worker: a sound, a discard or the end
  std::condition_variable idle_;  // for drain() and discard(): the worker has nothing left to play
  std::deque<Sound> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  // When the last sound queued will have been heard, as far as the queue can tell.
  Clock::time_point queueEnds_{};
  bool lastQueuedBeep_ = false;
  // No sound is written that would be heard after this (the end's limit).
  std::atomic<Clock::rep> cutAt_{Clock::time_point::max().time_since_epoch().count()};
  // The worker's own: when what it has written so far will have been heard.
  Clock::time_point heardUntil_{};
  std::thread worker_;
};

}  // namespace stavorix::platform
