// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/sound/speaker_worker.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <span>

#include "codec/square_wave.h"

namespace stavorix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How much sound the device holds ahead of what is heard; a discard cuts it off at once.
constexpr unsigned latencyMicroseconds = 80000;
// Sounds are written in pieces of 10 ms, so a discard is noticed within one piece.
constexpr std::size_t chunkFrames = AlsaSpeaker::sampleRate / 100;
// How far the writing may run ahead of the hearing: more than a device holds (the latency above and a
// piece), so that a real device, which takes samples at the pace it plays them, is never held back.
constexpr auto leadAllowed = std::chrono::milliseconds(150);
// Past what the device said it holds, how long it is given to play it out before it is stopped.
constexpr auto settleMargin = std::chrono::milliseconds(10);
// How long a write waits for room in the device before it looks again whether to go on.
constexpr int writeWaitMilliseconds = 10;
template <typename Duration>
double secondsIn(Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// alsa-lib's messages would land on the curses screen; the program has nothing to tell about them.
// The handler's type is alsa-lib's, variadic.
void quietAlsa(  // NOLINT(cert-dcl50-cpp)
    const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* /*fmt*/, ...) {}

}  // namespace

void AlsaSpeaker::Shared::run() noexcept {
  try {
    serve();
  } catch (...) {
    // Nothing the worker does is expected to throw; should it, the device is as good as gone.
    const std::lock_guard lock(mutex);
    device = Device::none;
    queue.clear();
  }
  close();
  const std::lock_guard lock(mutex);
  gone = true;
  idle.notify_all();
}

void AlsaSpeaker::Shared::close() noexcept {
  if (pcm != nullptr) alsa().snd_pcm_close(pcm);
  pcm = nullptr;
  // libasound, and what the open left in memory, go with the worker: a run without a device keeps
  // nothing of it.
  library.unload();
  (void)malloc_trim(0);
}

bool AlsaSpeaker::Shared::open() {
  if (!library.load("libasound.so.2")) return false;
  alsa().snd_lib_error_set_handler(quietAlsa);
  snd_pcm_t* opened = nullptr;
  // Opened without blocking, so that a device held by another program fails at once instead of
  // waiting for it to be free, and so that a write never waits on the device for long.
  bool ok = alsa().snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0;
  if (ok && alsa().snd_pcm_set_params(opened, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                      sampleRate, 1, latencyMicroseconds) < 0) {
    alsa().snd_pcm_close(opened);
    ok = false;
  }
  // The device keeps what it needs (its plugins stay loaded while it is open); the parsed
  // configuration of every device of the machine is not needed again.
  alsa().snd_config_update_free_global();
  // What it took is given back to the system, not kept by the allocator for later.
  (void)malloc_trim(0);
  if (ok) pcm = opened;
  return ok;
}

void AlsaSpeaker::Shared::serve() {
  const bool opened = open();
  std::unique_lock lock(mutex);
  device = opened ? Device::open : Device::none;
  if (!opened) queue.clear();
  idle.notify_all();
  while (opened) {
    wake.wait(lock, [this] { return stopping || !queue.empty(); });
    if (stopping) break;
    busy = true;
    while (!queue.empty() && !stopping) {
      const Sound sound = queue.front();
      queue.pop_front();
      lock.unlock();
      const Outcome outcome = play(sound);
      lock.lock();
      if (outcome == Outcome::lost) {
        // The device is gone (unplugged, its server ended): from now on the program goes on as
        // if there had never been one.
        device = Device::none;
        queue.clear();
        break;
      }
      if (outcome == Outcome::cut && cancelled(sound.round)) {
        // Cut by a discard: what the device holds of it is not heard.
        lock.unlock();
        dropHeld();
        lock.lock();
        continue;
      }
      // Cut by the end's limit: nothing more is played, what the device holds still is.
      if (outcome == Outcome::cut) queue.clear();
      if (queue.empty() && !stopping) settle(lock, sound.round);
    }
    busy = false;
    idle.notify_all();
  }
}

AlsaSpeaker::Shared::Outcome AlsaSpeaker::Shared::play(const Sound& sound) {
  std::array<std::int16_t, chunkFrames> chunk{};
  const std::size_t total = codec::sampleCount(sound.seconds, sampleRate);
  for (std::size_t done = 0; done < total; done += chunk.size()) {
    if (!keepPace(sound.round)) return Outcome::cut;
    const std::size_t frames = std::min(chunk.size(), total - done);
    codec::squareWave(sound.hertz, sampleRate, done, std::span(chunk.data(), frames));
    if (const Outcome outcome = write(chunk.data(), frames, sound.round); outcome != Outcome::played) {
      return outcome;
    }
    heardUntil += AlsaSpeaker::durationOf(static_cast<double>(frames) / sampleRate);
  }
  return Outcome::played;
}

bool AlsaSpeaker::Shared::keepPace(std::uint64_t soundRound) {
  const auto now = Clock::now();
  // The device has run dry, or starts now: what is written next is heard from now on.
  heardUntil = std::max(heardUntil, now);
  std::unique_lock lock(mutex);
  if (heardUntil >= cutAt) return false;
  if (heardUntil - now > leadAllowed) {
    wake.wait_until(lock, heardUntil - leadAllowed, [&] { return cancelled(soundRound); });
  }
  return !cancelled(soundRound);
}

AlsaSpeaker::Shared::Outcome AlsaSpeaker::Shared::write(const std::int16_t* samples, std::size_t frames,
                                                        std::uint64_t soundRound) {
  while (frames > 0) {
    const snd_pcm_sframes_t written = alsa().snd_pcm_writei(pcm, samples, frames);
    if (written == -EAGAIN) {
      // The device is full: wait a little for room, and give up the sound when it is to end.
      {
        const std::lock_guard lock(mutex);
        if (cancelled(soundRound)) return Outcome::cut;
      }
      alsa().snd_pcm_wait(pcm, writeWaitMilliseconds);
      continue;
    }
    if (written < 0) {
      // An underrun (the device ran dry between sounds) or a suspend: start it again and go on.
      if (alsa().snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return Outcome::lost;
      continue;
    }
    samples += written;
    frames -= static_cast<std::size_t>(written);
  }
  return Outcome::played;
}

void AlsaSpeaker::Shared::settle(std::unique_lock<std::mutex>& lock, std::uint64_t soundRound) {
  lock.unlock();
  // The device starts by itself only once its buffer is full; a sound shorter than that is started
  // here, so that it is heard now rather than after the wait below.
  if (alsa().snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) alsa().snd_pcm_start(pcm);
  snd_pcm_sframes_t pending = 0;
  if (alsa().snd_pcm_delay(pcm, &pending) != 0) pending = 0;
  lock.lock();
  // While the device still plays what it holds, a new sound can follow on without a gap. What it
  // holds is never more than the lead, so a device that has stopped playing is not waited on longer.
  const auto heldFor = std::min<Clock::duration>(
      std::chrono::microseconds(std::max<snd_pcm_sframes_t>(pending, 0) * 1000000 / sampleRate), leadAllowed);
  const bool more =
      wake.wait_for(lock, heldFor + settleMargin, [&] { return !queue.empty() || cancelled(soundRound); });
  if (more && !cancelled(soundRound)) return;
  // Nothing more came, or what the device holds is not to be heard: stop it, ready for the next sound.
  lock.unlock();
  dropHeld();
  lock.lock();
}

void AlsaSpeaker::Shared::dropHeld() {
  alsa().snd_pcm_drop(pcm);
  alsa().snd_pcm_prepare(pcm);
  heardUntil = {};
}

void AlsaSpeaker::Shared::enqueue(Sound sound) {
  if (codec::sampleCount(sound.seconds, sampleRate) == 0) return;
  {
    const std::lock_guard lock(mutex);
    const auto now = Clock::now();
    const bool waiting = busy || !queue.empty();
    const auto start = waiting ? std::max(now, queueEnds) : now;
    // Two beeps back to back would be heard as one long one.
    const double gap = sound.beep && lastQueuedBeep && waiting ? beepGapSeconds : 0.0;
    const double room = queueSeconds - secondsIn(start - now);
    if (gap + sound.seconds > room) {
      if (waiting) return;           // dropped: the queue is full
      sound.seconds = queueSeconds;  // a sound longer than the whole queue is cut to fit
    }
    sound.round = round;
    if (gap > 0.0) queue.push_back({0.0F, gap, false, round});
    queue.push_back(sound);
    queueEnds = start + AlsaSpeaker::durationOf(gap + sound.seconds);
    lastQueuedBeep = sound.beep;
  }
  wake.notify_all();
}

}  // namespace stavorix::platform
