#include "host/terminal_keys.h"

#include <curses.h>  // only for the KEY_* code values

#include "platform/cp437.h"

namespace stavorix::platform {
namespace {

struct ScanCodeOf {
  int keyCode;
  std::uint8_t scanCode;
};

// The keypad corners and centre (KEY_A1 ...) are what some terminals send for the keypad with Num Lock
// off; on the PC they are the same keys as the grey ones.
constexpr ScanCodeOf scanCodes[] = {
    {KEY_UP, keys::scanUp},
    {KEY_DOWN, keys::scanDown},
    {KEY_LEFT, keys::scanLeft},
    {KEY_RIGHT, keys::scanRight},
    {KEY_HOME, keys::scanHome},
    {KEY_END, keys::scanEnd},
    {KEY_PPAGE, keys::scanPageUp},
    {KEY_NPAGE, keys::scanPageDown},
    {KEY_IC, keys::scanInsert},
    {KEY_DC, keys::scanDelete},
    {KEY_A1, keys::scanHome},
    {KEY_A3, keys::scanPageUp},
    {KEY_B2, 76},
    {KEY_C1, keys::scanEnd},
    {KEY_C3, keys::scanPageDown},
    {KEY_BTAB, 15},  // Shift-Tab
    {KEY_F(11), keys::scanF11},
    {KEY_F(12), keys::scanF12},
    {KEY_F(23), 135},  // Shift-F11 and Shift-F12, as xterm-like terminals number them
    {KEY_F(24), 136},
};

}  // namespace

Key keyFromCharacter(char32_t ch) {
  if (ch == U'\r' || ch == U'\n') return Key::character(keys::enter);
  if (ch == 127 || ch == 8) return Key::character(keys::backspace);
  if (ch < 127) return Key::character(static_cast<std::uint8_t>(ch));
  return Key::character(unicodeToCp437(ch).value_or('?'));
}

std::optional<Key> keyFromKeyCode(int code) {
  if (code == KEY_BACKSPACE) return Key::character(keys::backspace);
  if (code == KEY_ENTER) return Key::character(keys::enter);
  // F1 to F10, and with Shift (F13 to F22 on xterm-like terminals) the PC's 84 to 93.
  if (code >= KEY_F(1) && code <= KEY_F(10))
    return Key::extended(static_cast<std::uint8_t>(keys::scanF1 + code - KEY_F(1)));
  if (code >= KEY_F(13) && code <= KEY_F(22))
    return Key::extended(static_cast<std::uint8_t>(84 + code - KEY_F(13)));
  for (const auto& entry : scanCodes) {
    if (entry.keyCode == code) return Key::extended(entry.scanCode);
  }
  return std::nullopt;
}

}  // namespace stavorix::platform
