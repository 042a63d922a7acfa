#include "fuzz/key_input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/numbers.h"
#include "host/posix_files.h"
#include "host/terminal_keys.h"

namespace stavorix::fuzz {
namespace {

using platform::Key;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// The key a terminal character must become, worked out from the code page table alone.
std::uint8_t expectedCode(char32_t ch) {
  if (ch == U'\r' || ch == U'\n') return platform::keys::enter;
  if (ch == 127 || ch == 8) return platform::keys::backspace;
  if (ch < 128) return static_cast<std::uint8_t>(ch);
  return platform::unicodeToCp437(ch).value_or('?');
}

// A host that types the given keys, then Enter for as long as it is asked; nothing else of it is used.
class TypingHost final : public platform::Platform {
 public:
  explicit TypingHost(std::vector<Key> keys) : keys_(std::move(keys)) {}
  void show(const platform::Screen&) override {}
  std::optional<Key> nextKey(std::optional<double>) override {
    if (next_ < keys_.size()) return keys_[next_++];
    return Key::character(platform::keys::enter);
  }
  bool waitForKey(double) override { return true; }  // a key is always there: the next, or Enter
  double secondsSinceMidnight() override { return 0; }
  void beep() override {}
  void tone(float, float) override {}
  platform::FileSystem& files() override { return files_; }
  platform::LinePrinter& printer() override { return printer_; }

 private:
  struct NoPrinter final : platform::LinePrinter {
    void startJob() override {}
    void printLine(std::string_view) override {}
    void printPart(std::string_view) override {}
    void finishJob() override {}
  };
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  platform::PosixFileSystem files_{"."};
  NoPrinter printer_;
};

// Line editing as a student sees it: characters from the blank on are added up to the longest entry,
// Backspace takes back the last one, Escape the whole entry, Enter ends it; keys without a character
// and other control characters do nothing.
struct Entry {
  std::string text;
  std::size_t keysUsed = 0;
  bool ended = false;
};

Entry editModel(const std::vector<Key>& keys, std::size_t from) {
  Entry entry;
  for (std::size_t i = from; i < keys.size(); ++i) {
    ++entry.keysUsed;
    const Key& key = keys[i];
    if (key.isExtended()) continue;
    const std::uint8_t code = key.code();
    if (code == platform::keys::enter) {
      entry.ended = true;
      return entry;
    }
    if (code == platform::keys::backspace || code == 127) {
      if (!entry.text.empty()) entry.text.pop_back();
    } else if (code == platform::keys::escape) {
      entry.text.clear();
    } else if (code >= 32 && entry.text.size() < platform::maxInputLength) {
      entry.text += static_cast<char>(code);
    }
  }
  return entry;  // the host's Enter ends it
}

std::vector<Key> keysOf(const std::uint8_t* data, std::size_t size) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      keys.push_back(Key::extended(data[++i]));
    } else {
      keys.push_back(Key::character(data[i]));
    }
  }
  return keys;
}

constexpr int entryRow = 20;
constexpr std::string_view prompt = "Enter your name: ";

// The cells the entry takes on the screen, from just after the prompt, row by row.
std::string entryCells(const platform::Screen& screen) {
  std::string cells;
  for (int row = entryRow; row <= platform::screenRows; ++row) {
    for (int column = row == entryRow ? static_cast<int>(prompt.size()) + 1 : 1;
         column <= platform::screenColumns; ++column) {
      cells += static_cast<char>(screen.at(row, column).code);
    }
  }
  return cells;
}

bool sameNumber(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

void checkKeyDecoding(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (at < text.size()) {
    const auto decoded = platform::decodeUtf8(text.substr(at));
    if (!decoded) {
      // Not UTF-8 here: the program's own conversion shows such bytes as "?".
      require(platform::utf8ToCp437(text.substr(at, 1)) == "?", "a broken sequence converts to ?");
      ++at;
      continue;
    }
    require(decoded->length >= 1 && decoded->length <= 4 && at + decoded->length <= text.size(),
            "a character takes one to four bytes of the input");
    require(decoded->ch <= 0x10FFFF && !(decoded->ch >= 0xD800 && decoded->ch <= 0xDFFF),
            "a decoded character is a Unicode scalar value");
    std::string again;
    platform::appendUtf8(again, decoded->ch);
    require(again == text.substr(at, decoded->length), "a character is decoded from its shortest form only");

    const Key key = platform::keyFromCharacter(decoded->ch);
    require(!key.isExtended() && key.text().size() == 1, "a character gives a one-character key");
    require(key.code() == expectedCode(decoded->ch), "a character gives its CP437 key");
    if (decoded->ch >= 128) {
      // Typed names go through the text conversion; it must agree with the keyboard.
      require(platform::utf8ToCp437(again) == key.text(), "the keyboard and the text conversion agree");
      if (key.code() != '?') {
        require(platform::unicodeToCp437(platform::cp437ToUnicode(key.code())) == key.code(),
                "the glyph drawn for a key is the key again");
      }
    }
    at += decoded->length;
  }
  if (size >= 4) {
    // A curses key code from the bytes: a key the PC has, or nothing.
    int code = 0;
    std::memcpy(&code, data, sizeof code);
    if (const auto key = platform::keyFromKeyCode(code)) {
      require(key->isExtended() ? key->scanCode() != 0 : key->text().size() == 1,
              "a key code gives a PC key");
    }
  }
}

void checkLineInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const bool number = (data[0] & 1) != 0;
  const std::vector<Key> keys = keysOf(data + 1, size - 1);
  TypingHost host(keys);
  platform::Console console(host);
  console.clear();
  console.locate(entryRow, 1);

  std::string shown;
  if (number) {
    const float value = console.inputNumber(prompt);
    // The entries one after another, until the first that is a number; empty reads as 0.
    std::size_t from = 0;
    for (;;) {
      const Entry entry = editModel(keys, from);
      from += entry.keysUsed;
      if (const auto expected = platform::parseNumberEntry(entry.text)) {
        require(sameNumber(value, *expected), "the number is that of the first entry that is one");
        shown = entry.text;
        break;
      }
    }
  } else {
    const std::string line = console.inputText(prompt);
    const Entry entry = editModel(keys, 0);
    require(line == entry.text, "the text is what the editing leaves");
    require(line.size() <= platform::maxInputLength, "an entry is at most the longest line");
    shown = line;
  }

  const platform::Screen& screen = console.screen();
  require(screen.rowText(entryRow).rfind(platform::cp437ToUtf8(prompt), 0) == 0, "the prompt stays in place");
  const std::string cells = entryCells(screen);
  require(cells.compare(0, shown.size(), shown) == 0, "the screen shows the entry after the prompt");
  require(cells.find_first_not_of(' ', shown.size()) == std::string::npos,
          "nothing of an erased or refused entry is left on the screen");
  for (int row = 1; row < entryRow; ++row) {
    require(screen.rowText(row).find_first_not_of(' ') == std::string::npos,
            "rows above the entry stay blank");
  }
  const std::size_t lastCell = prompt.size() + std::max<std::size_t>(shown.size(), 1) - 1;
  require(screen.cursorRow() == entryRow + static_cast<int>(lastCell / platform::screenColumns) + 1 &&
              screen.cursorColumn() == 1,
          "Enter goes to the start of the row below the entry");
  require(!screen.cursorVisible(), "the cursor is hidden again after the entry");
}

}  // namespace stavorix::fuzz
