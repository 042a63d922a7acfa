#pragma once
// The PC speaker on the host: square waves played through ALSA's "default" PCM on a worker thread, so
// that beep() and tone() return at once while the sounds play one after another, each in full.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace stavorix::platform {

class AlsaSpeaker {
 public:
  // `bell` rings when a beep cannot be played because there is no sound device.
  explicit AlsaSpeaker(std::function<void()> bell);
  ~AlsaSpeaker();
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  // About 800 Hz for a quarter of a second.
  void beep();
  // `hertz` for `ticks` of 1/18.2 s. A pitch that cannot sound is silence of the same length.
  void tone(float hertz, float ticks);
  // Plays out what is queued and returns when it has been played.
  void drain();
  // Drops what is queued and stops the sound playing now.
  void discard();

 private:
  struct Sound {
    float hertz;
    double seconds;
  };
  struct Device;

  void run();
  bool openDevice();
  void play(const Sound& sound);

  std::function<void()> bell_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Sound> queue_;
  bool playing_ = false;
  bool stopping_ = false;
  bool discarding_ = false;
  Device* device_ = nullptr;
  bool deviceTried_ = false;
  std::thread worker_;
};

}  // namespace stavorix::platform
