#pragma once
// The PC speaker on the host: square waves played through ALSA's "default" PCM on a worker thread, so
// that beep() and tone() return at once while the sounds play one after another, each in full.
//
// The device is opened at the first sound. When it cannot be opened (no sound card, a session over
// SSH) a beep rings the terminal's bell through the callback and tones are silent; there is no error.
// alsa-lib reports its troubles on stderr unless it has a handler of its own, which would write over
// the curses screen, so a handler that says nothing is installed before any other ALSA call.

#include "host/backend_only.h"

#include <atomic>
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
  // Drops what is queued and stops the sound that is playing.
  void discard();

 private:
  struct Sound {
    float hertz;
    double seconds;
  };

  // Opens the device at the first sound; false when there is none.
  bool ready();
  void enqueue(Sound sound);
  void run();
  // Writes one sound to the device; false when the device failed for good.
  bool play(const Sound& sound);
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
  std::thread worker_;
};

}  // namespace stavorix::platform
