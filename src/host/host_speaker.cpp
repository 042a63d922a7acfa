#include "host/host_speaker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <utility>

#include "host/square_wave.h"

namespace stavorix::platform {
namespace {

// How much sound the device holds ahead of what is heard; a discard cuts it off at once.
constexpr unsigned latencyMicroseconds = 80000;
// Sounds are written in pieces of 10 ms, so a discard is noticed within one piece.
constexpr std::size_t chunkFrames = AlsaSpeaker::sampleRate / 100;
// How far the writing may run ahead of the hearing: more than a device holds (the latency above and a
// piece), so that a real device, which takes samples at the pace it plays them, is never held back.
constexpr auto leadAllowed = std::chrono::milliseconds(150);
// How often finish() asks whether to end now, and how long past its limit it waits for a device that
// has stopped taking samples.
constexpr auto finishStep = std::chrono::milliseconds(10);
constexpr auto finishGrace = std::chrono::milliseconds(500);

template <typename Duration>
double secondsIn(Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

std::chrono::steady_clock::duration durationOf(double seconds) {
  // A day is as good as for ever, and keeps the sums within the clock's range.
  constexpr double longest = 86400.0;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::clamp(seconds, 0.0, longest)));
}

// alsa-lib's messages would land on the curses screen; the program has nothing to tell about them.
// The handler's type is alsa-lib's, variadic.
void quietAlsa(  // NOLINT(cert-dcl50-cpp)
    const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* /*fmt*/, ...) {}

void silenceAlsaOnce() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(quietAlsa); });
}

snd_pcm_t* asPcm(void* pcm) { return static_cast<snd_pcm_t*>(pcm); }

}  // namespace

AlsaSpeaker::AlsaSpeaker(std::function<void()> bell) : bell_(std::move(bell)) {}

AlsaSpeaker::~AlsaSpeaker() {
  if (worker_.joinable()) {
    discard();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  if (pcm_ != nullptr) snd_pcm_close(asPcm(pcm_));
}

bool AlsaSpeaker::ready() {
  if (!tried_) {
    tried_ = true;
    silenceAlsaOnce();
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a device held by another program fails at once instead of
    // waiting for it to be free; the writes then block as usual.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sampleRate, 1,
                           latencyMicroseconds) < 0) {
      snd_pcm_close(pcm);
      return false;
    }
    pcm_ = pcm;
    worker_ = std::thread([this] { run(); });
  }
  return pcm_ != nullptr && !lost_.load();
}

void AlsaSpeaker::beep() {
  if (!ready()) {
    if (bell_) bell_();
    return;
  }
  enqueue({beepHertz, beepSeconds, true});
}

void AlsaSpeaker::tone(float hertz, float ticks) {
  if (!ready()) return;
  enqueue({hertz, static_cast<double>(ticks) / ticksPerSecond});
}

void AlsaSpeaker::enqueue(Sound sound) {
  if (sampleCount(sound.seconds, sampleRate) == 0) return;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    const bool waiting = busy_ || !queue_.empty();
    const auto start = waiting ? std::max(now, queueEnds_) : now;
    // Two beeps back to back would be heard as one long one.
    const double gap = sound.beep && lastQueuedBeep_ && waiting ? beepGapSeconds : 0.0;
    const double room = queueSeconds - secondsIn(start - now);
    if (gap + sound.seconds > room) {
      if (waiting) return;           // dropped: the queue is full
      sound.seconds = queueSeconds;  // a sound longer than the whole queue is cut to fit
    }
    if (gap > 0.0) queue_.push_back({0.0F, gap});
    queue_.push_back(sound);
    queueEnds_ = start + durationOf(gap + sound.seconds);
    lastQueuedBeep_ = sound.beep;
  }
  wake_.notify_all();
}

void AlsaSpeaker::drain() {
  if (!worker_.joinable()) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void AlsaSpeaker::finish(double seconds, const std::function<bool()>& stop) {
  if (!worker_.joinable()) return;
  const auto limit = Clock::now() + durationOf(seconds);
  cutAt_ = limit.time_since_epoch().count();
  {
    std::unique_lock lock(mutex_);
    while (!queue_.empty() || busy_) {
      if ((stop && stop()) || Clock::now() > limit + finishGrace) break;
      idle_.wait_for(lock, finishStep);
    }
  }
  discard();
}

void AlsaSpeaker::discard() {
  if (!worker_.joinable()) return;
  std::unique_lock lock(mutex_);
  queue_.clear();
  lastQueuedBeep_ = false;
  dropping_ = true;
  wake_.notify_all();
  idle_.wait(lock, [this] { return !busy_; });
  dropping_ = false;
}

void AlsaSpeaker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with nothing left
    busy_ = true;
    while (!queue_.empty()) {
      const Sound sound = queue_.front();
      queue_.pop_front();
      lock.unlock();
      const Outcome outcome = play(sound);
      lock.lock();
      if (outcome == Outcome::lost) {
        // The device is gone (unplugged, its server ended): from now on the program goes on as
        // if there had never been one.
        lost_ = true;
        queue_.clear();
        break;
      }
      if (outcome == Outcome::cut) queue_.clear();
      if (queue_.empty() && !dropping_) settle(lock);
      if (dropping_) {
        queue_.clear();
        break;
      }
    }
    if (dropping_ && !lost_) {
      snd_pcm_drop(asPcm(pcm_));
      snd_pcm_prepare(asPcm(pcm_));
      heardUntil_ = {};  // what the device held is not heard
    }
    busy_ = false;
    idle_.notify_all();
  }
}

AlsaSpeaker::Outcome AlsaSpeaker::play(const Sound& sound) {
  std::array<std::int16_t, chunkFrames> chunk{};
  const std::size_t total = sampleCount(sound.seconds, sampleRate);
  for (std::size_t done = 0; done < total; done += chunk.size()) {
    if (!keepPace()) return Outcome::cut;
    const std::size_t frames = std::min(chunk.size(), total - done);
    squareWave(sound.hertz, sampleRate, done, std::span(chunk.data(), frames));
    if (!write(chunk.data(), frames)) return Outcome::lost;
    heardUntil_ += durationOf(static_cast<double>(frames) / sampleRate);
  }
  return Outcome::played;
}

bool AlsaSpeaker::keepPace() {
  const auto now = Clock::now();
  // The device has run dry, or starts now: what is written next is heard from now on.
  heardUntil_ = std::max(heardUntil_, now);
  if (heardUntil_.time_since_epoch().count() >= cutAt_.load()) return false;
  if (heardUntil_ - now > leadAllowed) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, heardUntil_ - leadAllowed, [this] { return dropping_.load(); });
  }
  return !dropping_.load();
}

bool AlsaSpeaker::write(const std::int16_t* samples, std::size_t frames) {
  snd_pcm_t* pcm = asPcm(pcm_);
  while (frames > 0) {
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, frames);
    if (written == -EAGAIN) continue;
    if (written < 0) {
      // An underrun (the device ran dry between sounds) or a suspend: start it again and go on.
      if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
      continue;
    }
    samples += written;
    frames -= static_cast<std::size_t>(written);
  }
  return true;
}

void AlsaSpeaker::settle(std::unique_lock<std::mutex>& lock) {
  snd_pcm_t* pcm = asPcm(pcm_);
  // The device starts by itself only once its buffer is full; a sound shorter than that is started
  // here, so that it is heard now rather than after the wait below.
  if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
  // While the device still plays what it holds, a new sound can follow on without a gap.
  snd_pcm_sframes_t pending = 0;
  if (snd_pcm_delay(pcm, &pending) == 0 && pending > 0) {
    const auto heldFor = std::chrono::microseconds(pending * 1000000 / sampleRate);
    if (wake_.wait_for(lock, heldFor, [this] { return !queue_.empty() || dropping_.load(); })) return;
  }
  // Nothing more came: let the device play the rest and come to a stop, ready for the next sound.
  lock.unlock();
  snd_pcm_drain(pcm);
  snd_pcm_prepare(pcm);
  lock.lock();
}

}  // namespace stavorix::platform
