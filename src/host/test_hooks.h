// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's fixed waits, which its tests may shorten. A build for the tests (STAVORIX_TEST_HOOKS,
// on with the tests, off in the package) reads each limit's variable from the environment, so that a
// test of a server or a lock that never answers need not sit out the whole wait; the program as
// shipped reads no such variable and waits its full limits.

#include "host/backend_only.h"

namespace stavorix::platform {

// `limit`, or in a test build the seconds `variable` names when it holds a number from 0 up to
// `limit`; anything else leaves the limit as it is.
double testShortened(const char* variable, double limit);

}  // namespace stavorix::platform
