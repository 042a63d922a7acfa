// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the speaker's worker thread and the speaker share, and the worker's own work on the device.
// Every alsa-lib call is the worker's: it loads libasound at its start and lets it go at its end.

#include "host/backend_only.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "host/shared_library.h"
#include "host/sound/host_speaker.h"

namespace stavorix::platform {

// clang-format off
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): one list of names for the fields and their finding
#define STAVORIX_ALSA_FUNCTIONS(X)                                                               \
  X(snd_lib_error_set_handler) X(snd_pcm_open) X(snd_pcm_set_params) X(snd_pcm_close)            \
  X(snd_pcm_drop) X(snd_pcm_prepare) X(snd_pcm_writei) X(snd_pcm_recover) X(snd_pcm_state)       \
  X(snd_pcm_start) X(snd_pcm_delay) X(snd_pcm_wait) X(snd_config_update_free_global)
// clang-format on

struct AlsaFunctions {
  STAVORIX_ALSA_FUNCTIONS(STAVORIX_FUNCTION_FIELD)
  bool findIn(const SharedLibrary& library) {
    bool found = true;
    STAVORIX_ALSA_FUNCTIONS(STAVORIX_FIND_FUNCTION)
    return found;
  }
};

struct AlsaSpeaker::Shared {
  using Clock = std::chrono::steady_clock;
  struct Sound {
    float hertz = 0;
    double seconds = 0;
    bool beep = false;
    std::uint64_t round = 0;  // the discards before it was queued
  };
  enum class Device { opening, open, none };
  enum class Outcome {
    played,
    cut,   // a discard, the end, or the end's time ran out
    lost,  // the device failed for good
  };

  std::mutex mutex;
  std::condition_variable wake;  // for the worker: a sound, a discard or the end
  std::condition_variable idle;  // for the speaker: the device opened or not, nothing left, the worker gone
  Device device = Device::opening;
  std::deque<Sound> queue;
  bool busy = false;
  bool stopping = false;
  bool gone = false;
  std::uint64_t round = 0;  // counts the discards; a sound of an earlier round is not played on
  // When the last sound queued will have been heard, as far as the queue can tell.
  Clock::time_point queueEnds{};
  bool lastQueuedBeep = false;
  // No sound is written that would be heard after this (the end's limit).
  Clock::time_point cutAt = Clock::time_point::max();

  // The worker's own, from here on.
  LoadedLibrary<AlsaFunctions> library;
  snd_pcm_t* pcm = nullptr;
  // When what the worker has written so far will have been heard.
  Clock::time_point heardUntil{};

  // The worker's body: opens the device, plays what is queued until the end, closes the device and
  // lets libasound go. Throws nothing: a failure on the way is a device that is gone.
  void run() noexcept;
  // Queues a sound (the speaker's thread).
  void enqueue(Sound sound);

 private:
  const AlsaFunctions& alsa() const { return library.functions(); }
  void serve();
  bool open();
  void close() noexcept;
  Outcome play(const Sound& sound);
  // Whether the sound of `soundRound` is to stop here; asked with the lock held.
  bool cancelled(std::uint64_t soundRound) const { return stopping || round != soundRound; }
  // Waits while what is written runs too far ahead of what is heard; false when the sound is to end.
  bool keepPace(std::uint64_t soundRound);
  Outcome write(const std::int16_t* samples, std::size_t frames, std::uint64_t soundRound);
  // Waits, open to new sounds, while the device plays what it holds; then stops it, ready for the
  // next sound. Called and returns with the lock held.
  void settle(std::unique_lock<std::mutex>& lock, std::uint64_t soundRound);
  // Throws away what the device holds.
  void dropHeld();
};

}  // namespace stavorix::platform
