// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_clock.h"

#include <gtest/gtest.h>

namespace stavorix::platform {
namespace {

TEST(ShownClock, CountsFromItsMakingAndStandsStillWhileHidden) {
  double now = 5000.0;  // monotonic seconds, as the system gives them: since boot
  ShownClock clock([&] { return now; });
  EXPECT_EQ(clock.seconds(), 0.0);
  now += 2.5;
  EXPECT_EQ(clock.seconds(), 2.5);

  clock.setHidden(true);
  EXPECT_TRUE(clock.hidden());
  now += 100;
  EXPECT_EQ(clock.seconds(), 2.5);
  clock.setHidden(true);  // said twice: the hidden time still counts from the first
  now += 50;
  EXPECT_EQ(clock.seconds(), 2.5);

  clock.setHidden(false);
  EXPECT_FALSE(clock.hidden());
  EXPECT_EQ(clock.seconds(), 2.5);
  now += 1;
  EXPECT_EQ(clock.seconds(), 3.5);
  clock.setHidden(false);  // shown twice: nothing changes
  EXPECT_EQ(clock.seconds(), 3.5);

  // A second hidden time is taken off as well.
  clock.setHidden(true);
  now += 600;
  clock.setHidden(false);
  now += 0.25;
  EXPECT_EQ(clock.seconds(), 3.75);
}

}  // namespace
}  // namespace stavorix::platform
