#pragma once

#include "host/backend_only.h"

namespace stavorix::platform {

// Seconds since local midnight from the system clock, at its full resolution.
double hostSecondsSinceMidnight();

}  // namespace stavorix::platform
