// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A key press as the program sees it: one CP437 character, or two characters for a key without one
// (arrows, function keys), the first of code 0 and the second the PC scan code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace stavorix::platform {

class Key {
 public:
  Key() = default;
  // A character key.
  static Key character(std::uint8_t code) { return Key(std::string(1, static_cast<char>(code))); }
  // A character typed as its picture, where the code is also that of a key that edits (♪ is 13, as
  // Enter is; ← is 27, as Escape is): the same character to every screen, but text to a line entry.
  static Key glyph(std::uint8_t code) {
    Key key = character(code);
    key.glyph_ = true;
    return key;
  }
  // A key without a character: code 0, then the scan code.
  static Key extended(std::uint8_t scanCode) { return Key(std::string{'\0', static_cast<char>(scanCode)}); }
  // From the raw text: one byte, or "\0" and a scan code.
  static Key fromText(std::string_view text) { return Key(std::string(text)); }
  // A key pressed with Alt that the terminal sent as Escape and then a character (`altKey`, the PC's
  // Alt key, or an unknown one), keeping that character: where Alt means nothing, in a line entry, the
  // two are taken apart again, since an Escape typed just before a letter comes the same way.
  static Key escapeThen(const Key& altKey, const Key& character) {
    Key key = altKey;
    key.afterEscape_ = character.code();
    key.afterEscapeGlyph_ = character.isGlyph();
    key.hasAfterEscape_ = true;
    return key;
  }

  const std::string& text() const { return text_; }
  bool isExtended() const { return text_.size() == 2 && text_[0] == '\0'; }
  bool isGlyph() const { return glyph_; }
  // The character code of the first character.
  std::uint8_t code() const { return text_.empty() ? 0 : static_cast<std::uint8_t>(text_[0]); }
  std::uint8_t scanCode() const { return isExtended() ? static_cast<std::uint8_t>(text_[1]) : 0; }
  // True for a one-character key with exactly this character.
  bool is(char c) const { return text_.size() == 1 && text_[0] == c; }
  // For a key made by escapeThen(), the character that followed the Escape.
  std::optional<Key> afterEscape() const {
    if (!hasAfterEscape_) return std::nullopt;
    return afterEscapeGlyph_ ? glyph(afterEscape_) : character(afterEscape_);
  }

  // The same key to every screen: what followed an Escape matters to a line entry alone.
  friend bool operator==(const Key& a, const Key& b) { return a.text_ == b.text_ && a.glyph_ == b.glyph_; }

 private:
  explicit Key(std::string text) : text_(std::move(text)) {}
  std::string text_;
  bool glyph_ = false;
  bool hasAfterEscape_ = false;
  bool afterEscapeGlyph_ = false;
  std::uint8_t afterEscape_ = 0;
};

// Character codes and scan codes the program and its backends name.
namespace keys {
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t escape = 27;
inline constexpr std::uint8_t scanBackTab = 15;  // Shift-Tab
inline constexpr std::uint8_t scanF1 = 59;       // F1 to F10 are 59 to 68
inline constexpr std::uint8_t scanF11 = 133;
inline constexpr std::uint8_t scanF12 = 134;
inline constexpr std::uint8_t scanHome = 71;
inline constexpr std::uint8_t scanUp = 72;
inline constexpr std::uint8_t scanPageUp = 73;
inline constexpr std::uint8_t scanLeft = 75;
inline constexpr std::uint8_t scanRight = 77;
inline constexpr std::uint8_t scanEnd = 79;
inline constexpr std::uint8_t scanDown = 80;
inline constexpr std::uint8_t scanPageDown = 81;
inline constexpr std::uint8_t scanInsert = 82;
inline constexpr std::uint8_t scanDelete = 83;
// A key the PC has no code for (Ctrl+Alt+Up, an escape sequence no terminal description knows): one
// key like any other, which no screen offers as a choice.
inline constexpr std::uint8_t scanUnknown = 255;
}  // namespace keys

// The program's one folding rule: a key that compares greater than "Z" by character code becomes the
// single character whose code is 32 less than its first character's. Lower-case letters become
// capitals; extended keys (first code 0) and everything up to "Z" stay as they are.
inline Key foldKey(const Key& key) {
  if (key.text() > std::string_view("Z")) return Key::character(static_cast<std::uint8_t>(key.code() - 32));
  return key;
}

// What a key chooses wherever a key is a choice (the title's monitor prompt, the menus, the
// printout's prompts): its character of ASCII, folded as foldKey() folds it; nullopt for every other
// key, which is no choice anywhere. A character beyond ASCII (an accented letter, or what Alt gives
// on a terminal that sets the 8th bit) never stands for a letter: folded, ö would be t.
inline std::optional<char> choiceOf(const Key& key) {
  if (key.isExtended() || key.isGlyph() || key.text().size() != 1 || key.code() >= 128) return std::nullopt;
  return static_cast<char>(foldKey(key).code());
}

}  // namespace stavorix::platform
