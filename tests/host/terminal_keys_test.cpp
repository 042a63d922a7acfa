/*
 * Checks how input from a terminal becomes a Key, by two separate routes: keyFromCharacter takes a
 * typed character and keyFromKeyCode takes a curses key code. Each test walks a table of inputs
 * and expected keys and shares no state with the other. In the table a character gives a key even
 * when CP437 lacks it, '?' standing in, while a key code may give nothing.
 */
#include "host/terminal_keys.h"

#include <gtest/gtest.h>

#include <curses.h>  // the KEY_* codes curses hands over

namespace stavorix::platform {
namespace {

// The mapping is many to one: 13 and 10 both give enter, 127 and 8 both give backspace. Code 1
// comes from Ctrl-A as well as from U+263A, so the Key alone can't tell which was typed.
TEST(TerminalKeys, CharactersBecomeCp437) {
  const struct {
    char32_t typed;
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
      {U'\u00F6', Key::character(148)},      // ö
      {U'\u00C7', Key::character(128)},      // Ç, the first code above ASCII
      {U'\u00A0', Key::character(255)},      // no-break space, the last code
      {U'\u2592', Key::character(0xB1)},     // ▒
      {U'\u263A', Key::character(1)},        // ☺ is the glyph of code 1
      {U'\u20AC', Key::character('?')},      // € has no CP437 code
      {U'\u00C0', Key::character('?')},      // nor has À
      {0x85, Key::character('?')},           // a C1 control character
      {U'\U0001F3B5', Key::character('?')},  // beyond the basic plane
  };
  for (const auto& c : cases) EXPECT_EQ(keyFromCharacter(c.typed), c.key) << "U+" << std::hex << int(c.typed);
}

// The function keys fall in separate blocks, so no single offset serves them: F1 to F10 start at
// 59 (F5 is 59 + 4 = 63), F11 is 133, and F13 starts again at 84 (F22 is 84 + 9 = 93).
TEST(TerminalKeys, KeyCodesBecomePcKeys) {
  const struct {
    int code;
    // An empty optional equals only another empty one, so a resize or mouse code that gave some
    // key would fail here.
    std::optional<Key> key;
  } cases[] = {
      {KEY_UP, Key::extended(72)},
      {KEY_DOWN, Key::extended(80)},
      {KEY_LEFT, Key::extended(75)},
      {KEY_RIGHT, Key::extended(77)},
      {KEY_HOME, Key::extended(71)},
      {KEY_END, Key::extended(79)},
      {KEY_PPAGE, Key::extended(73)},
      {KEY_NPAGE, Key::extended(81)},
      {KEY_IC, Key::extended(82)},
      {KEY_DC, Key::extended(83)},
      {KEY_F(1), Key::extended(59)},
      {KEY_F(5), Key::extended(63)},
      {KEY_F(10), Key::extended(68)},
      {KEY_F(11), Key::extended(133)},
      {KEY_F(12), Key::extended(134)},
      {KEY_F(13), Key::extended(84)},
      {KEY_F(22), Key::extended(93)},
      {KEY_F(24), Key::extended(136)},
      {KEY_BTAB, Key::extended(15)},
      {KEY_A1, Key::extended(71)},
      {KEY_C3, Key::extended(81)},
      {KEY_BACKSPACE, Key::character(keys::backspace)},
      {KEY_ENTER, Key::character(keys::enter)},
      {KEY_RESIZE, std::nullopt},
      {KEY_MOUSE, std::nullopt},
      {KEY_F(30), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keyFromKeyCode(c.code), c.key) << "key code " << c.code;
}

}  // namespace
}  // namespace stavorix::platform
