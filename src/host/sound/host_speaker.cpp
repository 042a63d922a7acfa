// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/sound/host_speaker.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <utility>

#include "host/sound/speaker_worker.h"

namespace stavorix::platform {
namespace {

using Clock = std::chrono::steady_clock;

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

// Starts the worker with the signals the program answers blocked, so that their handlers (which
// wake the program's waits and mark the end) always run on the program's own thread; the faults a
// thread makes itself (SIGSEGV and the like) are its own and stay open. Throws std::system_error
// when there is no thread to be had.
std::thread startWorker(const std::shared_ptr<AlsaSpeaker::Shared>& shared) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE}) {
    sigaddset(&blocked, signal);
  }
  sigset_t before;
  (void)pthread_sigmask(SIG_BLOCK, &blocked, &before);
  // The thread's own reference keeps what it shares alive while it runs.
  try {
    std::thread worker([shared] { shared->run(); });
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return worker;
  } catch (...) {
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
}

}  // namespace

std::chrono::steady_clock::duration AlsaSpeaker::durationOf(double seconds) {
  // A day is as good as for ever, and keeps the sums within the clock's range.
  constexpr double longest = 86400.0;
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::clamp(seconds, 0.0, longest)));
}

AlsaSpeaker::AlsaSpeaker(std::function<void()> bell) : bell_(std::move(bell)) {}

AlsaSpeaker::~AlsaSpeaker() {
  if (!worker_.joinable()) return;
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
    worker_.join();
  } else {
    worker_.detach();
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
      worker_ = startWorker(shared_);
    } catch (const std::exception&) {
      // No thread (a limit on processes or memory): the speaker is the terminal's bell.
      shared_.reset();
    }
  }
  if (!shared_) return false;
  std::unique_lock lock(shared_->mutex);
  // A worker that found no device has ended: it is let go of here, where a sound is asked for, not
  // in every wait for a key. The blocks it freed last sat in its own cache until it ended, out of
  // reach of its trim; they go back to the system now.
  if (shared_->gone && worker_.joinable()) {
    worker_.join();
    (void)malloc_trim(0);
  }
  // Only a beep needs to know whether there is a device (or the bell rings); a tone is queued while the
  // device opens, and dropped if it does not.
  if (forBeep && !answered_) {
    answered_ = true;
    shared_->idle.wait_for(lock, openWait, [this] { return shared_->device != Shared::Device::opening; });
  }
  return shared_->device != Shared::Device::none;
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
