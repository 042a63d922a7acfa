// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace stavorix::platform {
namespace {

// Checks that the code page tables agree in both directions for codes 1 to 255, then spot-checks
// the string conversions built on them. Code 0 stays out of the loop because it shows as a blank,
// which belongs to code 32.
TEST(Cp437, EveryCodeHasAGlyphAndMapsBack) {
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph, U' ') << code;  // never a control character
    EXPECT_NE(glyph, U'\x7f') << code;
    EXPECT_EQ(unicodeToCp437(glyph), code) << code;
  }
  EXPECT_EQ(cp437ToUnicode(0), U' ');
  EXPECT_EQ(cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(utf8ToCp437("ö█─▒"), "\x94\xDB\xC4\xB1");
  // What has no code becomes one question mark per character, not per byte: the three-byte euro
  // sign gives one, the stray byte another.
  EXPECT_EQ(utf8ToCp437("€\xff"), "??");
  EXPECT_EQ(cp437ToUtf8("\x01\x1b\x7f"), "☺←⌂");
}

}  // namespace
}  // namespace stavorix::platform
