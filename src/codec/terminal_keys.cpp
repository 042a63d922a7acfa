// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/terminal_keys.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"

namespace stavorix::codec {
namespace {

constexpr std::uint8_t none = keys::scanUnknown;

// The PC's codes of each editing key: alone (or with Shift), with Ctrl, with Alt.
struct EditingCodes {
  std::uint8_t plain;
  std::uint8_t ctrl;
  std::uint8_t alt;
};
constexpr std::array<EditingCodes, 11> editingCodes{{
    {keys::scanUp, 141, 152},
    {keys::scanDown, 145, 160},
    {keys::scanLeft, 115, 155},
    {keys::scanRight, 116, 157},
    {keys::scanHome, 119, 151},
    {keys::scanEnd, 117, 159},
    {keys::scanPageUp, 132, 153},
    {keys::scanPageDown, 118, 161},
    {keys::scanInsert, 146, 162},
    {keys::scanDelete, 147, 163},
    {76, 143, none},  // the keypad's centre
}};

// F1 to F12: alone, with Shift, with Ctrl, with Alt.
struct FunctionCodes {
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};
FunctionCodes functionCodes(int number) {
  if (number == 11) return {keys::scanF11, 135, 137, 139};
  if (number == 12) return {keys::scanF12, 136, 138, 140};
  const auto offset = static_cast<std::uint8_t>(number - 1);
  return {static_cast<std::uint8_t>(keys::scanF1 + offset), static_cast<std::uint8_t>(84 + offset),
          static_cast<std::uint8_t>(94 + offset), static_cast<std::uint8_t>(104 + offset)};
}

// Shift goes with Ctrl or Alt unnoticed, as on the PC; Ctrl and Alt together (or Meta) have no code.
enum class Combination { plain, shift, ctrl, alt, other };
Combination combinationOf(unsigned modifiers) {
  const bool ctrl = (modifiers & held::ctrl) != 0;
  const bool alt = (modifiers & held::alt) != 0;
  if ((modifiers & held::meta) != 0 || (ctrl && alt)) return Combination::other;
  if (ctrl) return Combination::ctrl;
  if (alt) return Combination::alt;
  return (modifiers & held::shift) != 0 ? Combination::shift : Combination::plain;
}

// Alt with the keys of the main block: the PC's code of each, from the character the key gives.
struct AltCode {
  char character;
  std::uint8_t scanCode;
};
struct LetterRow {
  std::string_view letters;
  std::uint8_t firstCode;
};
constexpr std::array<LetterRow, 3> altLetterRows{{{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}}};
constexpr std::array<AltCode, 19> altOthers{{
    {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125}, {'7', 126},
    {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131}, {'[', 26},  {']', 27},
    {';', 39},  {'\'', 40}, {'`', 41},  {'\\', 43}, {',', 51},
}};

std::uint8_t altCodeOf(std::uint8_t character) {
  switch (character) {
    case keys::escape: return 1;
    case keys::backspace: return 14;
    case keys::enter: return 28;
    case keys::tab: return 165;
    case '.': return 52;
    case '/': return 53;
    default: break;
  }
  const char lower =
      character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : static_cast<char>(character);
  for (const LetterRow& row : altLetterRows) {
    const auto at = row.letters.find(lower);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.firstCode + at);
  }
  for (const AltCode& code : altOthers) {
    if (code.character == lower) return code.scanCode;
  }
  return none;
}

struct NamedKey {
  const char* name;
  EditingKey key;
};
// The cursor and edit keys by the names of their modified forms (kLFT, kLFT3 ... kLFT7).
constexpr std::array<NamedKey, 10> modifiedNames{{
    {"kUP", EditingKey::up},
    {"kDN", EditingKey::down},
    {"kLFT", EditingKey::left},
    {"kRIT", EditingKey::right},
    {"kHOM", EditingKey::home},
    {"kEND", EditingKey::end},
    {"kPRV", EditingKey::pageUp},
    {"kNXT", EditingKey::pageDown},
    {"kIC", EditingKey::insert},
    {"kDC", EditingKey::del},
}};
// The same keys unmodified, and the keypad's corners and centre (Num Lock off), which are the same
// keys on the PC.
constexpr std::array<NamedKey, 17> plainNames{{
    {"kcuu1", EditingKey::up},
    {"kcud1", EditingKey::down},
    {"kcub1", EditingKey::left},
    {"kcuf1", EditingKey::right},
    {"khome", EditingKey::home},
    {"kend", EditingKey::end},
    {"kpp", EditingKey::pageUp},
    {"knp", EditingKey::pageDown},
    {"kich1", EditingKey::insert},
    {"kdch1", EditingKey::del},
    {"ka1", EditingKey::home},
    {"ka3", EditingKey::pageUp},
    {"kb2", EditingKey::centre},
    {"kbeg", EditingKey::centre},
    {"kc1", EditingKey::end},
    {"kc3", EditingKey::pageDown},
    {"kri", EditingKey::up},  // scroll back and forward: Shift+Up and Shift+Down
}};

}  // namespace

Key keyFromCharacter(char32_t ch) {
  if (ch == U'\r' || ch == U'\n') return Key::character(keys::enter);
  if (ch == 127 || ch == 8) return Key::character(keys::backspace);
  if (ch == 0) return Key::extended(3);
  if (ch < 127) return Key::character(static_cast<std::uint8_t>(ch));
  const auto code = platform::unicodeToCp437(ch);
  if (!code) return Key::character('?');
  return *code < 32 || *code == 127 ? Key::glyph(*code) : Key::character(*code);
}

Key editingKey(EditingKey key, unsigned modifiers) {
  const EditingCodes& codes = editingCodes[static_cast<std::size_t>(key)];
  switch (combinationOf(modifiers)) {
    case Combination::plain:
    case Combination::shift: return Key::extended(codes.plain);
    case Combination::ctrl: return Key::extended(codes.ctrl);
    case Combination::alt: return Key::extended(codes.alt);
    case Combination::other: break;
  }
  return Key::extended(none);
}

Key functionKey(int number, unsigned modifiers) {
  if (number < 1 || number > 12) return Key::extended(none);
  const FunctionCodes codes = functionCodes(number);
  switch (combinationOf(modifiers)) {
    case Combination::plain: return Key::extended(codes.plain);
    case Combination::shift: return Key::extended(codes.shift);
    case Combination::ctrl: return Key::extended(codes.ctrl);
    case Combination::alt: return Key::extended(codes.alt);
    case Combination::other: break;
  }
  return Key::extended(none);
}

Key withAlt(const Key& key) {
  if (!key.isExtended()) {
    if (key.isGlyph() || key.text().size() != 1 || key.code() >= 128) return Key::extended(none);
    return Key::extended(altCodeOf(key.code()));
  }
  // Alt with Shift is Alt; with Ctrl, or twice, there is no code.
  const std::uint8_t scan = key.scanCode();
  for (const EditingCodes& codes : editingCodes) {
    if (scan == codes.plain) return Key::extended(codes.alt);
  }
  for (int number = 1; number <= 12; ++number) {
    const FunctionCodes codes = functionCodes(number);
    if (scan == codes.plain || scan == codes.shift) return Key::extended(codes.alt);
  }
  return Key::extended(none);
}

std::vector<KeySequence> keySequencesOf(const std::function<const char*(const char* name)>& keyString) {
  std::vector<KeySequence> sequences;
  const auto add = [&](const std::string& name, const Key& key) {
    const char* bytes = keyString(name.c_str());
    // Only escape sequences: single characters (kbs is DEL or ^H) mean the same on every terminal.
    if (bytes == nullptr || bytes[0] != '\x1b' || bytes[1] == '\0') return;
    sequences.push_back({bytes, key});
  };
  for (const NamedKey& named : plainNames) add(named.name, editingKey(named.key, 0));
  add("kind", editingKey(EditingKey::down, held::shift));
  for (const NamedKey& named : modifiedNames) {
    add(named.name, editingKey(named.key, held::shift));
    // The suffix is the terminal's modifier parameter: 3 Alt, 5 Ctrl, 6 Ctrl+Shift ...
    for (unsigned suffix = 3; suffix <= 7; ++suffix) {
      add(named.name + std::to_string(suffix), editingKey(named.key, suffix - 1));
    }
  }
  for (int number = 1; number <= 12; ++number) add("kf" + std::to_string(number), functionKey(number, 0));
  add("kcbt", Key::extended(keys::scanBackTab));
  add("kent", Key::character(keys::enter));
  return sequences;
}

}  // namespace stavorix::codec
