#pragma once
// What curses reads from the keyboard, turned into the program's keys: characters into CP437, keys
// without a character into the PC scan codes.

#include "host/backend_only.h"

#include <optional>

#include "platform/key.h"

namespace stavorix::platform {

// A character as curses decodes it from the terminal's UTF-8. Enter (CR or LF) is 13, Backspace (DEL
// or ^H) is 8; a character without a CP437 code becomes "?", which no screen offers as a choice.
Key keyFromCharacter(char32_t ch);

// A curses key code (KEY_UP, KEY_F(1), ...): the PC key it stands for, or nullopt for a code the PC
// keyboard has no key for (mouse events, resize, rare keypad functions), which is dropped.
std::optional<Key> keyFromKeyCode(int code);

}  // namespace stavorix::platform
