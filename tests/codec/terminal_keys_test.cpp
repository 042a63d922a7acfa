// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/terminal_keys.h"

#include <gtest/gtest.h>

namespace stavorix::codec {
namespace {

TEST(TerminalKeys, CharactersBecomeCp437) {
  const struct {
    char32_t typed{};
    Key key;
  } cases[] = {
      {U'a', Key::character('a')},
      {U'Q', Key::character('Q')},
      {U'!', Key::character('!')},
      {U' ', Key::character(' ')},
      {U'\r', Key::character(keys::enter)},
      {U'\n', Key::character(keys::enter)},
      {127, Key::character(keys::backspace)},
      {8, Key::character(keys::backspace)},
      {27, Key::character(keys::escape)},
      {9, Key::character(keys::tab)},
      {1, Key::character(1)},                // Ctrl-A stays a control code
      {0, Key::extended(3)},                 // NUL (Ctrl-@) is the PC's Ctrl-2
      {U'\u00F6', Key::character(148)},      // ö
      {U'\u00C7', Key::character(128)},      // Ç, the first code above ASCII
      {U'\u00A0', Key::character(255)},      // no-break space, the last code
      {U'\u2592', Key::character(0xB1)},     // ▒
      {U'\u263A', Key::glyph(1)},            // ☺ is the glyph of code 1
      {U'\u266A', Key::glyph(13)},           // ♪ has Enter's code, but is a character
      {U'\u25D8', Key::glyph(8)},            // ◘, Backspace's
      {U'\u2190', Key::glyph(27)},           // ←, Escape's
      {U'\u2302', Key::glyph(127)},          // ⌂
      {U'\u20AC', Key::character('?')},      // € has no CP437 code
      {U'\u00C0', Key::character('?')},      // nor has À
      {0x85, Key::character('?')},           // a C1 control character
      {U'\U0001F3B5', Key::character('?')},  // beyond the basic plane
  };
  for (const auto& c : cases) EXPECT_EQ(keyFromCharacter(c.typed), c.key) << "U+" << std::hex << int(c.typed);
}

}  // namespace
}  // namespace stavorix::codec
