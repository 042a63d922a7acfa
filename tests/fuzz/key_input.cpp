// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/key_input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/key_decoder.h"
#include "codec/terminal_keys.h"
#include "host/files/host_files.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/numbers.h"

namespace stavorix::fuzz {
namespace {

using platform::Key;

void require(bool holds, const char* what) {
  if (holds) return;
  (void)std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

using Instant = codec::KeyDecoder::Instant;
using codec::sequenceDelay;

// Longer than every wait of the decoder: after it, everything that came is decided, and a press
// after it is read afresh.
constexpr auto allDecided = sequenceDelay + std::chrono::milliseconds(1);

// The key a terminal character must become, worked out from the code page table alone.
Key expectedKey(char32_t ch) {
  if (ch == U'\r' || ch == U'\n') return Key::character(platform::keys::enter);
  if (ch == 127 || ch == 8) return Key::character(platform::keys::backspace);
  if (ch == 0) return Key::extended(3);
  if (ch < 128) return Key::character(static_cast<std::uint8_t>(ch));
  const std::uint8_t code = platform::unicodeToCp437(ch).value_or('?');
  return code < 32 || code == 127 ? Key::glyph(code) : Key::character(code);
}

// Key strings of a terminal description, some of them of the odd kinds (the Linux console's F1 and
// Shift-Tab, rxvt's modified keys), for the decoder to put before its own rules.
const std::vector<codec::KeySequence>& knownSequences() {
  static const std::vector<codec::KeySequence> sequences = codec::keySequencesOf([](const char* name) {
    static const std::pair<std::string_view, const char*> strings[] = {
        {"kf1", "\x1b[[A"},  {"kcbt", "\x1b\t"},   {"kLFT5", "\x1bOd"},  {"kHOM", "\x1b[7$"},
        {"kUP", "\x1b[a"},   {"kDN5", "\x1bOb"},   {"kent", "\x1bOM"},   {"kRIT5", "\x1b[1;5C"},
        {"kcuu1", "\x1bOA"}, {"kf12", "\x1b[24~"}, {"khome", "\x1b[1~"},
    };
    for (const auto& [capability, value] : strings) {
      if (capability == name) return value;
    }
    return static_cast<const char*>(nullptr);
  });
  return sequences;
}

// The keys of bytes fed to a fresh decoder at one instant, together or a byte at a time, and then
// every wait let pass. `redrawn` tells whether Ctrl-L was seen.
std::vector<Key> decodeAll(std::string_view bytes, bool byteByByte, bool& redrawn) {
  codec::KeyDecoder decoder(knownSequences());
  const Instant at{std::chrono::hours(1)};
  std::vector<Key> keys;
  redrawn = false;
  const auto drain = [&](Instant now) {
    while (auto key = decoder.next(now)) keys.push_back(*key);
    redrawn = decoder.takeRedrawRequest() || redrawn;
  };
  if (byteByByte) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      decoder.add(bytes.substr(i, 1), at);
      drain(at);
    }
  } else {
    decoder.add(bytes, at);
    drain(at);
  }
  drain(at + allDecided);
  require(!decoder.decideAt(), "nothing is left over once every wait has passed");
  return keys;
}

bool isKeyOfTheProgram(const Key& key) {
  if (key.isExtended()) return true;
  if (key.text().size() != 1 || key.code() == 0) return false;
  return !key.isGlyph() || key.code() < 32 || key.code() == 127;
}

void checkRawBytes(std::string_view bytes) {
  bool redrawnWhole = false;
  bool redrawnByBytes = false;
  const std::vector<Key> whole = decodeAll(bytes, false, redrawnWhole);
  const std::vector<Key> byBytes = decodeAll(bytes, true, redrawnByBytes);
  require(whole == byBytes && redrawnWhole == redrawnByBytes,
          "the same keys whether the bytes come together or a byte at a time");
  require(whole.size() <= bytes.size(), "never more keys than bytes");
  for (const Key& key : whole) {
    require(isKeyOfTheProgram(key), "every key is one character or code 0 and a scan code");
    require(!(key == Key::character(12)), "Ctrl-L is never a key");
  }
  if (bytes.find('\x1b') != std::string_view::npos) return;

  // Without an Escape: a key for each character, and "?" for each byte that is not UTF-8.
  std::vector<Key> expected;
  bool redraw = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto decoded = platform::decodeUtf8(bytes.substr(at));
    if (!decoded) {
      // Not UTF-8 here: the program's own conversion shows such bytes as "?".
      require(platform::utf8ToCp437(bytes.substr(at, 1)) == "?", "a broken sequence converts to ?");
      expected.push_back(Key::character('?'));
      ++at;
      continue;
    }
    require(decoded->length >= 1 && decoded->length <= 4 && at + decoded->length <= bytes.size(),
            "a character takes one to four bytes of the input");
    require(decoded->ch <= 0x10FFFF && !(decoded->ch >= 0xD800 && decoded->ch <= 0xDFFF),
            "a decoded character is a Unicode scalar value");
    std::string again;
    platform::appendUtf8(again, decoded->ch);
    require(again == bytes.substr(at, decoded->length), "a character is decoded from its shortest form only");
    if (decoded->ch == 12) {
      redraw = true;
    } else {
      const Key key = expectedKey(decoded->ch);
      expected.push_back(key);
      if (decoded->ch >= 128) {
        // Typed names go through the text conversion; it must agree with the keyboard.
        require(platform::utf8ToCp437(again) == key.text(), "the keyboard and the text conversion agree");
        if (key.code() != '?') {
          require(platform::unicodeToCp437(platform::cp437ToUnicode(key.code())) == key.code(),
                  "the glyph drawn for a key is the key again");
        }
      }
    }
    at += decoded->length;
  }
  require(whole == expected, "each character is its key, each byte that is not UTF-8 one ?");
  require(redrawnWhole == redraw, "Ctrl-L, and only Ctrl-L, asks for a redraw");
}

// A script of key presses, each made from the next few bytes of the input.
class PressReader {
 public:
  explicit PressReader(std::string_view bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  std::uint8_t byte() { return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

enum class Expect { exactly, extended, extendedOrEnter, sequence, escapeAndSequence, these, redraw };

struct Press {
  Press(std::string pressed, Expect expected, Key exact = {})
      : bytes(std::move(pressed)), expect(expected), key(std::move(exact)) {}
  // Bytes that make exactly these keys.
  Press(std::string pressed, std::vector<Key> made)
      : bytes(std::move(pressed)), expect(Expect::these), keys(std::move(made)) {}

  std::string bytes;
  Expect expect = Expect::exactly;
  Key key;                // for Expect::exactly
  std::vector<Key> keys;  // for Expect::these
};

// Printable ASCII, as in the terminal's strings and in a paste.
std::string printableText(PressReader& in) {
  std::string text;
  const int length = in.byte() % 24;
  for (int i = 0; i < length; ++i) text += static_cast<char>(0x20 + in.byte() % 95);
  return text;
}

// What the terminal sends of its own: a string, a mouse report, a paste between its marks.
Press terminalReport(PressReader& in) {
  switch (in.byte() % 5) {
    case 0: {
      static constexpr char introducers[] = {']', 'P', '_', '^', 'X'};
      const char introducer = introducers[in.byte() % 5];
      const std::string end = in.byte() % 2 == 0 ? "\x07" : "\x1b\\";
      return {std::string("\x1b") + introducer + printableText(in) + end, std::vector<Key>{}};
    }
    case 1: {
      std::string report = "\x1b[M";
      for (int i = 0; i < 3; ++i) report += static_cast<char>(in.byte());
      return {report, std::vector<Key>{}};
    }
    case 2: {
      std::string report = "\x1b[<" + std::to_string(in.byte()) + ";" + std::to_string(in.byte() + 1) + ";" +
                           std::to_string(in.byte() + 1) + (in.byte() % 2 == 0 ? "M" : "m");
      return {report, std::vector<Key>{}};
    }
    case 3: {
      const std::string text = printableText(in);
      std::vector<Key> keys;
      for (const char c : text) keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
      return {"\x1b[200~" + text + "\x1b[201~", keys};
    }
    default: {
      // Answers: device attributes, a cursor position.
      const std::string row = std::to_string(2 + in.byte());
      return {in.byte() % 2 == 0 ? "\x1b[?" + row + ";2c" : "\x1b[" + row + ";" + row + "R",
              std::vector<Key>{}};
    }
  }
}

// A control sequence's body as a keyboard sends one: parameter bytes, maybe an intermediate byte, a
// final byte. ("$" is left out: rxvt ends its Shift keys with it.)
std::string sequenceBody(PressReader& in, bool ss3) {
  std::string body;
  const int parameters = in.byte() % 6;
  for (int i = 0; i < parameters; ++i) body += static_cast<char>(0x30 + in.byte() % 16);
  if (!ss3 && in.byte() % 4 == 0) {
    const char intermediate = static_cast<char>(0x20 + in.byte() % 16);
    body += intermediate == '$' ? '#' : intermediate;
  }
  body += static_cast<char>(0x40 + in.byte() % 63);
  return body;
}

Press nextPress(PressReader& in) {
  const std::uint8_t kind = in.byte();
  switch (kind % 12) {
    case 0: {
      const auto c = static_cast<std::uint8_t>(0x20 + in.byte() % 95);
      return {std::string(1, static_cast<char>(c)), Expect::exactly, Key::character(c)};
    }
    case 1: {
      // A character beyond ASCII, from the basic plane.
      const unsigned high = in.byte();
      const unsigned low = in.byte();
      auto ch = static_cast<char32_t>(0x80 + (high << 8 | low) % 0xFF80);
      if (ch >= 0xD800 && ch <= 0xDFFF) ch = U'\u266A';
      std::string text;
      platform::appendUtf8(text, ch);
      return {text, Expect::exactly, expectedKey(ch)};
    }
    case 2: {
      // A control character; Ctrl-L is the redraw.
      const auto c = static_cast<std::uint8_t>(in.byte() % 32);
      if (c == 0x1b) return {"\x1b", Expect::exactly, Key::character(platform::keys::escape)};
      if (c == 0x0c) return {"\x0c", Expect::redraw, {}};
      return {std::string(1, static_cast<char>(c)), Expect::exactly, expectedKey(c)};
    }
    case 3: return {"\x7f", Expect::exactly, Key::character(platform::keys::backspace)};
    case 4: return {"\x1b", Expect::exactly, Key::character(platform::keys::escape)};
    case 5: {
      // Alt with a byte; Escape twice is two Escapes.
      const auto second = static_cast<char>(in.byte());
      if (second == '\x1b')
        return {"\x1b\x1b", std::vector<Key>{Key::character(platform::keys::escape),
                                             Key::character(platform::keys::escape)}};
      return {std::string("\x1b") + second, Expect::extended, {}};
    }
    // Among these are the shapes of the terminal's own reports, which make no key.
    case 6: return {"\x1b[" + sequenceBody(in, false), Expect::sequence, {}};
    case 7: return {"\x1bO" + sequenceBody(in, true), Expect::extendedOrEnter, {}};
    case 8: {
      const auto& known = knownSequences();
      const auto& sequence = known[in.byte() % known.size()];
      return {sequence.bytes, Expect::exactly, sequence.key};
    }
    case 9: {
      // Alt with a whole sequence, the Escape before it.
      const std::string body =
          in.byte() % 2 == 0 ? "[" + sequenceBody(in, false) : "O" + sequenceBody(in, true);
      return {"\x1b\x1b" + body, Expect::escapeAndSequence, {}};
    }
    case 10: return terminalReport(in);
    default: {
      // A byte that is not UTF-8 on its own (a Latin-1 character, a lone lead or continuation byte).
      const auto c = static_cast<std::uint8_t>(0x80 | in.byte());
      return {std::string(1, static_cast<char>(c)), Expect::exactly, Key::character('?')};
    }
  }
}

// The keys of one press, and whether it asked for a redraw, against what the press must make.
void checkPress(const Press& press, const std::vector<Key>& keys, bool redrawn) {
  require(redrawn == (press.expect == Expect::redraw), "only Ctrl-L asks for a redraw");
  if (press.expect == Expect::redraw) {
    require(keys.empty(), "Ctrl-L is no key");
    return;
  }
  if (press.expect == Expect::these) {
    require(keys == press.keys, "the terminal's reports are no keys, a paste is its characters");
    return;
  }
  if (press.expect == Expect::sequence) {
    require(keys.size() <= 1, "a sequence is one key at most");
    require(keys.empty() || keys[0].isExtended(), "a sequence press is a key without a character");
    return;
  }
  require(keys.size() == 1, "one press is one key");
  switch (press.expect) {
    case Expect::exactly: require(keys[0] == press.key, "a press is its own key"); break;
    case Expect::extended:
      require(keys[0].isExtended(), "an Alt or sequence press is a key without a character");
      break;
    case Expect::extendedOrEnter:
      require(keys[0].isExtended() || keys[0] == Key::character(platform::keys::enter),
              "an SS3 press is a key without a character, or the keypad's Enter");
      break;
    case Expect::escapeAndSequence:
      require(keys[0].isExtended() || keys[0] == Key::character(platform::keys::escape),
              "Alt with a sequence is a key without a character, or Escape before a report");
      break;
    case Expect::sequence:
    case Expect::these:
    case Expect::redraw: break;
  }
}

void checkPresses(std::string_view script) {
  PressReader in(script);
  codec::KeyDecoder decoder(knownSequences());
  Instant now{std::chrono::hours(2)};
  const bool byteByByte = (in.byte() & 1) != 0;
  while (!in.done()) {
    const Press press = nextPress(in);
    // Typed as a person types: the next press comes when every wait is over.
    std::vector<Key> keys;
    if (byteByByte) {
      for (const char byte : press.bytes) {
        decoder.add(std::string_view(&byte, 1), now);
        while (auto key = decoder.next(now)) keys.push_back(*key);
      }
    } else {
      decoder.add(press.bytes, now);
      while (auto key = decoder.next(now)) keys.push_back(*key);
    }
    now += allDecided;
    while (auto key = decoder.next(now)) keys.push_back(*key);
    checkPress(press, keys, decoder.takeRedrawRequest());
  }
}

// A host that types the given keys, then Enter for as long as it is asked; nothing else of it is used.
class TypingHost final : public platform::Platform {
 public:
  explicit TypingHost(std::vector<Key> keys) : keys_(std::move(keys)) {}
  void show(const platform::Screen& /*screen*/) override {}
  std::optional<Key> nextKey(std::optional<double> /*timeoutSeconds*/) override {
    if (next_ < keys_.size()) return keys_[next_++];
    return Key::character(platform::keys::enter);
  }
  bool waitForKey(double /*seconds*/) override { return true; }  // a key is always there: the next, or Enter
  double secondsSinceMidnight() override { return 0; }
  double shownSeconds() override { return 0; }
  void beep() override {}
  void tone(float /*hertz*/, float /*ticks*/) override {}
  platform::FileSystem& files() override { return files_; }
  platform::LinePrinter& printer() override { return printer_; }

 private:
  struct NoPrinter final : platform::LinePrinter {
    void startJob(StopCheck /*stopWanted*/) override {}
    void printLine(std::string_view /*cp437*/) override {}
    void printPart(std::string_view /*cp437*/) override {}
    void finishJob() override {}
    void cancelJob() noexcept override {}
  };
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  platform::PosixFileSystem files_{"."};
  NoPrinter printer_;
};

// Line editing as a student sees it: characters from the blank on, and characters typed as glyphs
// whatever their code, are added up to the longest entry; Backspace takes back the last one, Escape
// the whole entry, Enter ends it; keys without a character and other control characters do nothing.
struct Entry {
  std::string text;
  std::size_t keysUsed = 0;
  bool ended = false;
};

Entry editModel(const std::vector<Key>& keys, std::size_t from) {
  Entry entry;
  for (std::size_t i = from; i < keys.size(); ++i) {
    ++entry.keysUsed;
    Key key = keys[i];
    if (key.isExtended()) {
      // Escape and a character soon after it, which the terminal sends as Alt with that key: both.
      const std::optional<Key> typed = key.afterEscape();
      if (!typed) continue;
      entry.text.clear();
      key = *typed;
    }
    const std::uint8_t code = key.code();
    if (key.isGlyph() || (code >= 32 && code != 127)) {
      if (entry.text.size() < platform::maxInputLength) entry.text += static_cast<char>(code);
    } else if (code == platform::keys::enter) {
      entry.ended = true;
      return entry;
    } else if (code == platform::keys::backspace || code == 127) {
      if (!entry.text.empty()) entry.text.pop_back();
    } else if (code == platform::keys::escape) {
      entry.text.clear();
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
  // libFuzzer's bytes, read as the chars they are.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkRawBytes(bytes);
  checkPresses(bytes);
}

void checkLineInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const bool number = (data[0] & 1) != 0;
  const bool terminalBytes = (data[0] & 2) != 0;
  bool redrawn = false;
  const std::vector<Key> keys =
      terminalBytes
          // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer's bytes as chars
          ? decodeAll(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), false, redrawn)
          : keysOf(data + 1, size - 1);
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
