// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen runs on in a unit test, as the screen loop gives it: the scripted host, a console
// over it and a fresh program state. Script keys on `host`, run the screen with `ctx`, then compare
// `host.shown` with a golden screen.

#include <gtest/gtest.h>

#include "flow/flow.h"
#include "platform/console.h"
#include "support/fake_platform.h"

namespace stavorix::testing {

struct ScreenRun {
  FakePlatform host;
  platform::Console console{host};
  flow::Context ctx{console, flow::ProgramState{}};
};

// The same as a GoogleTest fixture: `struct MenuTest : testing::ScreenTest {};`, and a ScreenRun of
// its own inside a test where one case must start afresh.
struct ScreenTest : ::testing::Test, ScreenRun {};

}  // namespace stavorix::testing
