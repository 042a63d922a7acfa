// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <bit>
#include <vector>

#include "platform/cp437.h"
#include "platform/numbers.h"

namespace stavorix::platform {

void Console::setColour(int foreground, int background) {
  screen_.setColour(
      Colour{static_cast<std::uint8_t>(foreground & 31), static_cast<std::uint8_t>(background & 7)});
}

void Console::print(std::string_view utf8) { screen_.write(utf8ToCp437(utf8)); }

void Console::printLine(std::string_view utf8) {
  print(utf8);
  screen_.lineEnd();
}

void Console::printLineCp437(std::string_view cp437) {
  screen_.write(cp437);
  screen_.lineEnd();
}

void Console::printNumber(float value) { screen_.write(consoleNumber(value)); }

std::optional<Key> Console::readKeyNoWait() { return readKeyWithin(0.0); }

std::optional<Key> Console::readKeyWithin(double timeoutSeconds) {
  host_.show(screen_);
  return host_.nextKey(timeoutSeconds < 0.0 ? 0.0 : timeoutSeconds);
}

bool Console::pauseUnlessKey(double seconds) {
  host_.show(screen_);
  return host_.waitForKey(seconds < 0.0 ? 0.0 : seconds);
}

Key Console::waitKey() {
  host_.show(screen_);
  for (;;) {
    if (auto key = host_.nextKey(std::nullopt)) return *key;
  }
}

namespace {

// The screens use rows 1 to 24, and a terminal of 24 rows shows no more: an entry that has reached
// the end of row 24 takes no more characters.
bool roomForCharacter(const Screen& screen) {
  const Screen::Position at = screen.position();
  return at.row < lastEntryRow || (at.row == lastEntryRow && at.column <= screenColumns);
}

}  // namespace

std::string Console::editLine() {
  std::string line;
  // Where each typed character was written from, for Backspace.
  std::vector<Screen::Position> typedFrom;
  const auto eraseLast = [&] {
    line.pop_back();
    screen_.eraseTo(typedFrom.back());
    typedFrom.pop_back();
  };
  // True for Enter, which ends the entry.
  const auto edit = [&](const Key& key) {
    const std::uint8_t code = key.code();
    // Only the keys Enter, Backspace and Escape edit; a character typed as its picture (♪, ◘, ←) is
    // text whatever its code.
    const bool editKey = !key.isGlyph();
    if (editKey && code == keys::enter) return true;
    if (editKey && (code == keys::backspace || code == 127)) {
      if (!line.empty()) eraseLast();
    } else if (editKey && code == keys::escape) {
      // Escape wipes the whole entry.
      while (!line.empty()) eraseLast();
    } else if ((code >= 32 || key.isGlyph()) && line.size() < maxInputLength) {
      if (!roomForCharacter(screen_)) {
        host_.beep();
        return false;
      }
      line += static_cast<char>(code);
      typedFrom.push_back(screen_.position());
      screen_.writeCharacter(code);
    }
    return false;
  };
  screen_.setCursorVisible(true);
  for (;;) {
    const Key key = waitKey();
    if (key.isExtended()) {
      // Alt means nothing here: Escape and then a character typed soon after it are both keys. The
      // arrows and the function keys do nothing in an entry.
      if (const std::optional<Key> typed = key.afterEscape()) {
        (void)edit(Key::character(keys::escape));
        (void)edit(*typed);
      }
      continue;
    }
    if (edit(key)) break;
  }
  screen_.setCursorVisible(false);
  screen_.lineEnd();
  return line;
}

std::string Console::inputText(std::string_view promptUtf8) {
  print(promptUtf8);
  return editLine();
}

float Console::inputNumber(std::string_view promptUtf8) {
  print(promptUtf8);
  const int row = screen_.cursorRow();
  const int column = screen_.cursorColumn();
  for (;;) {
    std::string line = editLine();
    if (auto value = parseNumberEntry(line)) return *value;
    // Not a number: wipe what was typed and ask again in the same place.
    screen_.locate(row, column);
    for (std::size_t i = 0; i < line.size(); ++i) screen_.writeCharacter(' ');
    screen_.locate(row, column);
  }
}

void Console::reseed(float seed) { random_.seed(std::bit_cast<std::uint32_t>(seed)); }

float Console::random() {
  // 24 random bits: every value is exact in single precision and below 1.
  return static_cast<float>(random_() >> 8) * 0x1p-24F;
}

}  // namespace stavorix::platform
