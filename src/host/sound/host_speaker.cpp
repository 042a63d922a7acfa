// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/sound/host_speaker.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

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
// The first beep waits this long for the device to open, so that with no device at all it rings the
// bell; a device slower to open than this still plays the beep, a little late.
constexpr auto openWait = std::chrono::milliseconds(150);
// How often finish() asks whether to end now, and how long past its limit it waits for a device that
// has stopped taking samples.
constexpr auto finishStep = std::chrono::milliseconds(10);
constexpr auto finishGrace = std::chrono::milliseconds(50);
// How long the end waits for the worker to close the device before it leaves it behind; not at all
// once finish() has found it stuck.
constexpr auto closeWait = std::chrono::milliseconds(50);

template <typename Duration>
double secondsIn(Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

Clock::duration durationOf(double seconds) {
  // A day is as good as for ever, and keeps the sums within the clock's range.
  constexpr double longest = 86400.0;
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::clamp(seconds, 0.0, longest)));
}

// libasound is loaded by the worker at the first sound: a run that makes none never maps it. The
// functions the speaker calls, one X(name) each, are expanded into the fields of AlsaLibrary and into
// their loading.
// clang-format off
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): one list of names for the fields and their loading
#define STAVORIX_ALSA_FUNCTIONS(X)                                                               \
  X(snd_lib_error_set_handler) X(snd_pcm_open) X(snd_pcm_set_params) X(snd_pcm_close)            \
  X(snd_pcm_drop) X(snd_pcm_prepare) X(snd_pcm_writei) X(snd_pcm_recover) X(snd_pcm_state)       \
  X(snd_pcm_start) X(snd_pcm_delay) X(snd_pcm_wait) X(snd_config_update_free_global)
// clang-format on

struct AlsaLibrary {
  void* handle = nullptr;  // dlopen's, while loaded
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage,bugprone-macro-parentheses): a field named as its function
#define STAVORIX_ALSA_FIELD(name) decltype(&::name) name = nullptr;
  STAVORIX_ALSA_FUNCTIONS(STAVORIX_ALSA_FIELD)
#undef STAVORIX_ALSA_FIELD
};

template <typename Function>
bool loadFunction(void* handle, const char* name, Function& function) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives every function as a void*
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// alsa-lib's messages would land on the curses screen; the program has nothing to tell about them.
// The handler's type is alsa-lib's, variadic.
void quietAlsa(  // NOLINT(cert-dcl50-cpp)
    const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* /*fmt*/, ...) {}

// Loads libasound into `library` and silences it; false when it or one of its functions is not there.
// Each load is one more reference of dlopen's, let go of by unloadAlsa.
bool loadAlsa(AlsaLibrary& library) {
  library.handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library.handle == nullptr) return false;
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the loading of each function of the table
#define STAVORIX_ALSA_LOAD(name) \
  if (!loadFunction(library.handle, #name, library.name)) return false;
  STAVORIX_ALSA_FUNCTIONS(STAVORIX_ALSA_LOAD)
#undef STAVORIX_ALSA_LOAD
  library.snd_lib_error_set_handler(quietAlsa);
  return true;
}

// Unmaps libasound once no speaker holds it; nothing of `library` may be called after.
void unloadAlsa(AlsaLibrary& library) {
  if (library.handle != nullptr) (void)dlclose(library.handle);
  library = {};
}

}  // namespace

struct AlsaSpeaker::Shared {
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

  // The worker's own while it runs; the speaker's once it has ended.
  AlsaLibrary library;
  // The worker's own.
  snd_pcm_t* pcm = nullptr;
  // When what the worker has written so far will have been heard.
  Clock::time_point heardUntil{};

  const AlsaLibrary& alsa() const { return library; }
  void run();
  bool open();
  void enqueue(Sound sound);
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

bool AlsaSpeaker::Shared::open() {
  if (!loadAlsa(library)) return false;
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

void AlsaSpeaker::Shared::run() {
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
  lock.unlock();
  if (pcm != nullptr) alsa().snd_pcm_close(pcm);
  pcm = nullptr;
  lock.lock();
  gone = true;
  idle.notify_all();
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
    heardUntil += durationOf(static_cast<double>(frames) / sampleRate);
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

// The C library keeps the stacks of its ended threads for later ones, with the pages they touched;
// the worker's own stack is unmapped once it is joined. A worker left behind keeps its stack.
class AlsaSpeaker::Worker {
 public:
  static constexpr std::size_t stackBytes = std::size_t{8} << 20U;
  static constexpr std::size_t guardBytes = std::size_t{64} << 10U;

  // Runs shared->run() on a thread of its own; throws std::system_error when there is none.
  explicit Worker(const std::shared_ptr<Shared>& shared) {
    // The thread's own reference, dropped by the thread as it ends.
    auto own = std::make_unique<std::shared_ptr<Shared>>(shared);
    void* mapped =
        mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "worker stack");
    stack_ = mapped;
    // A guard at the low end: a stack that overflows faults instead of writing over other memory.
    (void)mprotect(stack_, guardBytes, PROT_NONE);
    pthread_attr_t attributes;
    int failed = pthread_attr_init(&attributes);
    if (failed == 0) failed = pthread_attr_setstack(&attributes, stack_, stackBytes);
    if (failed == 0) failed = pthread_create(&thread_, &attributes, &Worker::start, own.get());
    (void)pthread_attr_destroy(&attributes);
    if (failed != 0) {
      (void)munmap(stack_, stackBytes);
      throw std::system_error(failed, std::generic_category(), "worker thread");
    }
    (void)own.release();  // the thread's now
  }
  ~Worker() {
    if (joined_) (void)munmap(stack_, stackBytes);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  Worker(Worker&&) = delete;
  Worker& operator=(Worker&&) = delete;

  void join() { joined_ = pthread_join(thread_, nullptr) == 0; }
  void detach() const { (void)pthread_detach(thread_); }

 private:
  static void* start(void* own) {
    const std::unique_ptr<std::shared_ptr<Shared>> shared(static_cast<std::shared_ptr<Shared>*>(own));
    (*shared)->run();
    return nullptr;
  }

  pthread_t thread_{};
  void* stack_ = nullptr;
  bool joined_ = false;
};

AlsaSpeaker::AlsaSpeaker(std::function<void()> bell) : bell_(std::move(bell)) {}

AlsaSpeaker::~AlsaSpeaker() {
  if (!worker_) return;
  bool gone = false;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->queue.clear();
    shared_->wake.notify_all();
    gone = shared_->idle.wait_for(lock, stuck_ ? Clock::duration::zero() : Clock::duration(closeWait),
                                  [this] { return shared_->gone; });
  }
  // A worker held by a device that takes nothing is left to the end of the process.
  if (gone) {
    worker_->join();
  } else {
    worker_->detach();
  }
}

bool AlsaSpeaker::ready(bool forBeep) {
  if (!started_) {
    started_ = true;
    try {
      shared_ = std::make_shared<Shared>();
      // The worker allocates little once the device is open: it shares the program's heap rather
      // than keep an arena of its own for ever.
      (void)mallopt(M_ARENA_MAX, 1);
      worker_ = std::make_unique<Worker>(shared_);
    } catch (const std::exception&) {
      // No thread (a limit on processes or memory): the speaker is the terminal's bell.
      shared_.reset();
    }
  }
  if (!shared_) return false;
  std::unique_lock lock(shared_->mutex);
  // Only a beep needs to know whether there is a device (or the bell rings); a tone is queued while the
  // device opens, and dropped if it does not.
  if (forBeep && !answered_) {
    answered_ = true;
    shared_->idle.wait_for(lock, openWait, [this] { return shared_->device != Shared::Device::opening; });
  }
  return shared_->device != Shared::Device::none;
}

void AlsaSpeaker::tidy() {
  if (!shared_ || !worker_) return;
  {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->gone) return;
  }
  // The worker found no device and has ended: libasound, which it loaded, is not called again. The
  // blocks the worker freed last stayed in its own cache until it ended, so that the trim after the
  // open kept the pages under them: they go back now.
  worker_->join();
  worker_.reset();
  unloadAlsa(shared_->library);
  (void)malloc_trim(0);
}

void AlsaSpeaker::beep() {
  if (!ready(true)) {
    if (bell_) bell_();
    return;
  }
  shared_->enqueue({beepHertz, beepSeconds, true});
}

void AlsaSpeaker::tone(float hertz, float ticks) {
  if (!ready(false)) return;
  shared_->enqueue({hertz, static_cast<double>(ticks) / ticksPerSecond});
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
    queueEnds = start + durationOf(gap + sound.seconds);
    lastQueuedBeep = sound.beep;
  }
  wake.notify_all();
}

void AlsaSpeaker::drain() {
  if (!shared_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [this] {
    return shared_->device == Shared::Device::none ||
           (shared_->device == Shared::Device::open && shared_->queue.empty() && !shared_->busy);
  });
}

void AlsaSpeaker::finish(double seconds, const std::function<bool()>& stop) {
  if (!shared_) return;
  const auto limit = Clock::now() + durationOf(seconds);
  {
    std::unique_lock lock(shared_->mutex);
    shared_->cutAt = limit;
    shared_->wake.notify_all();
    const auto playing = [this] {
      return shared_->device == Shared::Device::opening ||
             (shared_->device == Shared::Device::open && (!shared_->queue.empty() || shared_->busy));
    };
    while (playing()) {
      if (stop && stop()) break;
      if (Clock::now() > limit + finishGrace) {
        stuck_ = true;
        break;
      }
      shared_->idle.wait_for(lock, finishStep);
    }
  }
  discard();
}

void AlsaSpeaker::discard() {
  if (!shared_) return;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.clear();
    shared_->lastQueuedBeep = false;
    shared_->queueEnds = Clock::now();
    ++shared_->round;
  }
  shared_->wake.notify_all();
}

}  // namespace stavorix::platform
