// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/key.h"

#include <gtest/gtest.h>

namespace stavorix::platform {
namespace {

// Runs foldKey over a table of keys and compares whole Key values, so the kind of key must survive
// folding as well as its code. Codes from 91 up drop by 32, once: t goes from 116 to 84, which is
// T, while 148 stops at 116, a small t.
TEST(KeyFolding, OneRuleForEveryKey) {
  const struct {
    Key key;
    Key folded;
  } cases[] = {
      {Key::character('t'), Key::character('T')},
      {Key::character('z'), Key::character('Z')},
      {Key::character('Z'), Key::character('Z')},
      {Key::character('A'), Key::character('A')},
      {Key::character('1'), Key::character('1')},
      {Key::character(' '), Key::character(' ')},
      {Key::character(keys::enter), Key::character(keys::enter)},
      {Key::character(keys::escape), Key::character(keys::escape)},
      {Key::character('['), Key::character(';')},  // 91 becomes 59: matches nothing
      {Key::character(148), Key::character('t')},  // ö folds once to t
      {Key::character(255), Key::character(223)},
      {Key::extended(keys::scanUp), Key::extended(keys::scanUp)},
      {Key::extended(keys::scanF1), Key::extended(keys::scanF1)},
  };
  // The code is cast to int so that a failure prints a number and not a character.
  for (const auto& c : cases) EXPECT_EQ(foldKey(c.key), c.folded) << int(c.key.code());
}

}  // namespace
}  // namespace stavorix::platform
