// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the keys a terminal sends stand for on the PC keyboard: characters in CP437, keys without a
// character as the PC's scan codes, with Shift, Ctrl and Alt combined as the PC combines them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/key.h"

namespace stavorix::codec {

using platform::Key;
namespace keys = platform::keys;

// Held modifiers, numbered as terminals number them in their sequences (the parameter less one).
namespace held {
inline constexpr unsigned shift = 1;
inline constexpr unsigned alt = 2;
inline constexpr unsigned ctrl = 4;
inline constexpr unsigned meta = 8;
}  // namespace held

// The cursor and edit keys, and the keypad's centre (5 without Num Lock).
enum class EditingKey : std::uint8_t {
  up,
  down,
  left,
  right,
  home,
  end,
  pageUp,
  pageDown,
  insert,
  del,
  centre
};

// A character decoded from the terminal: Enter (CR or LF) is 13, Backspace (DEL or ^H) is 8, NUL is
// the PC's Ctrl-2 (0 then 3). A character beyond ASCII becomes its CP437 code, as a glyph where that
// code is a control code (♪ is 13 but not Enter); one without a CP437 code becomes "?", which no
// screen offers as a choice.
Key keyFromCharacter(char32_t ch);

// A cursor or edit key with the modifiers held. Shift adds nothing to these keys on the PC; Ctrl and
// Alt have codes of their own; both together have none.
Key editingKey(EditingKey key, unsigned modifiers);

// F1 to F12 with the modifiers held; any other number is a key the PC has no code for.
Key functionKey(int number, unsigned modifiers);

// The key pressed with Alt held as well (an Escape just before it): Alt+letter, Alt+digit, Alt+F1 ...
// as the PC numbers them, and a key without a PC code for the rest.
Key withAlt(const Key& key);

// A key string of the terminal description and the key it stands for.
struct KeySequence {
  std::string bytes;
  Key key;
};

// The escape sequences of a terminal description, looked up by capability name (nullptr where the
// description has none): cursor and edit keys, also with modifiers (kLFT5 is Ctrl+Left), F1 to F12,
// Shift-Tab and the keypad. F13 and beyond are left out: terminals differ in which shifted F-key
// they stand for.
std::vector<KeySequence> keySequencesOf(const std::function<const char*(const char* name)>& keyString);

}  // namespace stavorix::codec
