// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "host/backend_only.h"

#include <functional>
#include <optional>

namespace stavorix::platform {

// Seconds since local midnight from the system clock, at its full resolution.
double hostSecondsSinceMidnight();

// Seconds from the system's monotonic clock, which no change of the time of day moves.
double hostMonotonicSeconds();

// The seconds for which the program's screen has been in view since the clock was made: monotonic,
// and standing still while the screen is hidden (a window too small for it, the program suspended),
// so that time the student cannot see the question is not counted against the answer.
class ShownClock {
 public:
  // `now` gives monotonic seconds; tests pass their own.
  explicit ShownClock(std::function<double()> now = hostMonotonicSeconds);

  double seconds() const;
  // The screen is hidden from now on, or shown again; saying so twice changes nothing.
  void setHidden(bool hidden);
  bool hidden() const { return hiddenSince_.has_value(); }

 private:
  std::function<double()> now_;
  double origin_;
  double hiddenTotal_ = 0.0;
  std::optional<double> hiddenSince_;
};

}  // namespace stavorix::platform
