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

// A line being typed, as the screen shows it.
class TypedLine {
 public:
  TypedLine(Screen& screen, Platform& host) : screen_(screen), host_(host) {}

  // Edits the line with a key; true for Enter, which ends it. Only the keys Enter, Backspace and
  // Escape edit; a character typed as its picture (♪, ◘, ←) is text whatever its code.
  bool take(const Key& key) {
    const std::uint8_t code = key.code();
    const bool editKey = !key.isGlyph();
    if (editKey && code == keys::enter) return true;
    if (editKey && (code == keys::backspace || code == 127)) {
      if (!line_.empty()) eraseLast();
    } else if (editKey && code == keys::escape) {
      wipe();
    } else if ((code >= 32 || key.isGlyph()) && line_.size() < maxInputLength) {
      type(code);
    }
    return false;
  }
  // Escape wipes the whole entry.
  void wipe() {
    while (!line_.empty()) eraseLast();
  }
  const std::string& text() const { return line_; }

 private:
  void type(std::uint8_t code) {
    if (!roomForCharacter(screen_)) {
      host_.beep();
      return;
    }
    line_ += static_cast<char>(code);
    typedFrom_.push_back(screen_.position());
    screen_.writeCharacter(code);
  }
  void eraseLast() {
    line_.pop_back();
    screen_.eraseTo(typedFrom_.back());
    typedFrom_.pop_back();
  }

  Screen& screen_;
  Platform& host_;
  std::string line_;
  std::vector<Screen::Position> typedFrom_;  // where each typed character was written from
};

}  // namespace

std::string Console::editLine() {
  TypedLine entry(screen_, host_);
  screen_.setCursorVisible(true);
  for (;;) {
    const Key key = waitKey();
    if (key.isExtended()) {
      // Alt means nothing here: Escape and then a character typed soon after it are both keys. The
      // arrows and the function keys do nothing in an entry.
      if (const std::optional<Key> typed = key.afterEscape()) {
        entry.wipe();
        (void)entry.take(*typed);
      }
      continue;
    }
    if (entry.take(key)) break;
  }
  screen_.setCursorVisible(false);
  screen_.lineEnd();
  return entry.text();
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
