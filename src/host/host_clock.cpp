// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_clock.h"

#include <ctime>
#include <utility>

namespace stavorix::platform {

double hostSecondsSinceMidnight() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(now.tv_nsec) * 1e-9;
}

double hostMonotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Counted from the clock's making, so that the readings stay small; answers are timed on the
// difference of two readings, taken in double precision.
ShownClock::ShownClock(std::function<double()> now) : now_(std::move(now)), origin_(now_()) {}

double ShownClock::seconds() const {
  const double until = hiddenSince_ ? *hiddenSince_ : now_();
  return until - origin_ - hiddenTotal_;
}

void ShownClock::setHidden(bool hidden) {
  if (hidden == this->hidden()) return;
  if (hidden) {
    hiddenSince_ = now_();
  } else {
    hiddenTotal_ += now_() - *hiddenSince_;
    hiddenSince_.reset();
  }
}

}  // namespace stavorix::platform
