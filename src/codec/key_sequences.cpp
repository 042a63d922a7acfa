// SPDX-License-Identifier: GPL-3.0-or-later
// The rules by which every terminal's sequences are read (xterm, rxvt, the Linux console): control
// sequences, SS3, strings, Alt with a character, UTF-8.
#include "codec/key_sequences.h"

#include <optional>
#include <vector>

#include "platform/cp437.h"

namespace stavorix::codec {

using Step = KeyDecoder::Step;

namespace {

// Escape and then the printable character `second` (of ASCII): Alt with that key, which keeps the
// character for a line entry, where it is Escape and then the character.
Key altPrintable(unsigned char second) {
  return Key::escapeThen(withAlt(keyFromCharacter(second)), keyFromCharacter(second));
}

// The number of bytes a UTF-8 sequence takes, from its first byte; 0 for a byte that starts none.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The numbers of a control sequence's parameters ("1;5" is 1 and 5; an empty one is 0), or nullopt
// for parameters of another form (private ones such as "<" or "?", sub-parameters, intermediates).
std::optional<std::vector<int>> numbersOf(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& number = numbers.back();
      if (number < 10000) number = number * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// The modifiers that a parameter such as the 5 of "1;5" stands for.
unsigned modifiersOf(int parameter) { return parameter > 1 ? static_cast<unsigned>(parameter - 1) : 0; }

std::optional<EditingKey> cursorKeyOf(char final) {
  switch (final) {
    case 'A': return EditingKey::up;
    case 'B': return EditingKey::down;
    case 'C': return EditingKey::right;
    case 'D': return EditingKey::left;
    case 'H': return EditingKey::home;
    case 'F': return EditingKey::end;
    case 'E':
    case 'G': return EditingKey::centre;
    default: return std::nullopt;
  }
}

// rxvt's arrows with Shift (ESC [ a) and with Ctrl (ESC O a).
std::optional<EditingKey> rxvtArrowOf(char final) {
  switch (final) {
    case 'a': return EditingKey::up;
    case 'b': return EditingKey::down;
    case 'c': return EditingKey::right;
    case 'd': return EditingKey::left;
    default: return std::nullopt;
  }
}

// The keys numbered in "ESC [ n ~" (and rxvt's "$", "^", "@" forms).
Key numberedKey(int number, unsigned modifiers) {
  switch (number) {
    case 1:
    case 7: return editingKey(EditingKey::home, modifiers);
    case 2: return editingKey(EditingKey::insert, modifiers);
    case 3: return editingKey(EditingKey::del, modifiers);
    case 4:
    case 8: return editingKey(EditingKey::end, modifiers);
    case 5: return editingKey(EditingKey::pageUp, modifiers);
    case 6: return editingKey(EditingKey::pageDown, modifiers);
    case 23: return functionKey(11, modifiers);
    case 24: return functionKey(12, modifiers);
    default: break;
  }
  if (number >= 11 && number <= 15) return functionKey(number - 10, modifiers);
  if (number >= 17 && number <= 21) return functionKey(number - 11, modifiers);
  // F13 to F20 of rxvt and the Linux console: Shift+F3 to Shift+F10.
  constexpr int shiftedNumbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (number == shiftedNumbers[i]) return functionKey(3 + i, modifiers | held::shift);
  }
  return unknownKey();
}

// What the terminal sends of its own and no key sends: mouse reports in the SGR form and answers
// with a private parameter (device attributes, modes), the cursor's position (ESC [ row ; column R,
// told from Ctrl+F3 and the like by the 1 that the keys put first), status and window reports, focus
// changes and the marks around a paste.
bool isReport(std::string_view parameters, char final) {
  if (!parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?') return true;
  const auto numbers = numbersOf(parameters);
  switch (final) {
    case 'R': {
      if (parameters.empty()) return false;
      if (!numbers || numbers->size() > 2 || (*numbers)[0] != 1) return true;
      return numbers->size() == 2 && ((*numbers)[1] < 2 || (*numbers)[1] > 16);
    }
    case 'n':
    case 't':
    case 'x': return true;
    case 'I':
    case 'O': return parameters.empty();
    case '~': return numbers && numbers->size() == 1 && ((*numbers)[0] == 200 || (*numbers)[0] == 201);
    default: return false;
  }
}

Key csiKey(std::string_view parameters, char final) {
  const auto numbers = numbersOf(parameters);
  if (!numbers || numbers->size() > 2) return unknownKey();
  const int first = (*numbers)[0];
  const unsigned modifiers = numbers->size() == 2 ? modifiersOf((*numbers)[1]) : 0;
  if (const auto key = cursorKeyOf(final)) return editingKey(*key, modifiers);
  if (final >= 'P' && final <= 'S') return functionKey(final - 'P' + 1, modifiers);
  switch (final) {
    case 'Z': return parameters.empty() ? Key::extended(keys::scanBackTab) : unknownKey();
    case '~': return numberedKey(first, modifiers);
    case '$': return numbers->size() == 1 ? numberedKey(first, held::shift) : unknownKey();
    case '^': return numbers->size() == 1 ? numberedKey(first, held::ctrl) : unknownKey();
    case '@': return numbers->size() == 1 ? numberedKey(first, held::ctrl | held::shift) : unknownKey();
    default: break;
  }
  if (const auto key = rxvtArrowOf(final); key && parameters.empty()) return editingKey(*key, held::shift);
  return unknownKey();
}

Key ss3Key(std::string_view parameters, char final) {
  const auto numbers = numbersOf(parameters);
  if (!numbers) return unknownKey();
  // Older terminals put the modifier alone ("ESC O 5 P") or after a 1 ("ESC O 1 ; 5 P").
  const unsigned modifiers = modifiersOf(numbers->back());
  if (const auto key = cursorKeyOf(final)) return editingKey(*key, modifiers);
  if (final >= 'P' && final <= 'S') return functionKey(final - 'P' + 1, modifiers);
  if (final == 'M') return parameters.empty() ? Key::character(keys::enter) : unknownKey();
  if (const auto key = rxvtArrowOf(final); key && parameters.empty()) return editingKey(*key, held::ctrl);
  return unknownKey();
}

// Bytes read whole that make no key.
Step noKey(std::size_t length) { return {length, std::nullopt}; }

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
Step decodeLinuxFunctionKey(std::string_view bytes, bool final) {
  if (bytes.size() == 3) return final ? Step{3, unknownKey()} : Step{};
  const char last = bytes[3];
  if (last >= 'A' && last <= 'E') return {4, functionKey(last - 'A' + 1, 0)};
  return isFinalByte(last) ? Step{4, unknownKey()} : Step{3, unknownKey()};
}

// A mouse report of the oldest form, ESC [ M and three bytes of any value: no key, whole.
Step decodeX10Mouse(std::string_view bytes, bool final) {
  constexpr std::size_t length = 6;
  if (bytes.size() >= length) return noKey(length);
  return final ? noKey(bytes.size()) : Step{};
}

Step decodeCsi(std::string_view bytes, bool final) {
  if (bytes.size() >= 3 && bytes[2] == '[') return decodeLinuxFunctionKey(bytes, final);
  if (bytes.size() >= 3 && bytes[2] == 'M') return decodeX10Mouse(bytes, final);
  std::size_t end = 2;
  bool digitsOnly = true;
  while (end < bytes.size() && isParameterByte(bytes[end])) {
    // rxvt ends its keys with Shift in "$" (ESC [ 2 3 $), which is no final byte to others.
    if (bytes[end] == '$' && digitsOnly && end > 2) break;
    digitsOnly = digitsOnly && bytes[end] >= '0' && bytes[end] <= '9';
    if (++end >= KeyDecoder::longestSequence) return {end, unknownKey(), false, KeyDecoder::Skip::sequence};
  }
  // Cut short, by the end of what came or by a byte that cannot be in it: what there is is one key
  // (just ESC [ is Alt+[).
  const Key cutShort = end == 2 ? altPrintable('[') : unknownKey();
  if (end == bytes.size()) return final ? Step{end, cutShort} : Step{};
  if (!isFinalByte(bytes[end]) && bytes[end] != '$') return {end, cutShort};
  const std::string_view parameters = bytes.substr(2, end - 2);
  if (isReport(parameters, bytes[end])) return noKey(end + 1);
  return {end + 1, csiKey(parameters, bytes[end])};
}

Step decodeSs3(std::string_view bytes, bool final) {
  std::size_t end = 2;
  while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) {
    if (++end >= KeyDecoder::longestSequence) return {end, unknownKey(), false, KeyDecoder::Skip::sequence};
  }
  const Key cutShort = end == 2 ? altPrintable('O') : unknownKey();
  if (end == bytes.size()) return final ? Step{end, cutShort} : Step{};
  if (!isFinalByte(bytes[end])) return {end, cutShort};
  return {end + 1, ss3Key(bytes.substr(2, end - 2), bytes[end])};
}

// Escape and then one character: Alt with that key.
Step decodeAltCharacter(std::string_view bytes, bool final) {
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second >= 0x20 && second < 0x7F) return {2, altPrintable(second)};
  if (second < 0x80) return {2, second == ctrlL ? unknownKey() : withAlt(keyFromCharacter(second))};
  // Alt with a character beyond ASCII, or with a byte that is not UTF-8: no PC code either way.
  const Step character = decodeUtf8Character(bytes.substr(1), final);
  if (character.length == 0) return {};
  return {1 + character.length, Key::escapeThen(unknownKey(), *character.key)};
}

// A string ended by an Escape at `at`: by ST, or cut short by another sequence.
Step stringEndedByEscape(std::string_view bytes, std::size_t at, bool final) {
  if (at + 1 == bytes.size()) return final ? noKey(at) : Step{};
  return bytes[at + 1] == '\\' ? noKey(at + 2) : noKey(at);
}

// An OSC, DCS, APC or PM string, up to BEL or ST (ESC \\): no key, whole. A control byte that
// cannot be in one ends it there and is read afresh. Escape and the introducer with nothing after
// them are Alt with that key.
Step decodeString(std::string_view bytes, bool final) {
  const Step alt{2, altPrintable(static_cast<unsigned char>(bytes[1]))};
  if (bytes.size() == 2) return final ? alt : Step{};
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == bell) return noKey(i + 1);
    if (c == escapeByte) return stringEndedByEscape(bytes, i, final);
    if (c < 0x20 || c == 0x7F) return i == 2 ? alt : noKey(i);
    if (i + 1 >= KeyDecoder::longestString) return {i + 1, std::nullopt, false, KeyDecoder::Skip::string};
  }
  return final ? noKey(bytes.size()) : Step{};
}

}  // namespace

// A key without a character that no rule knows.
Key unknownKey() { return Key::extended(keys::scanUnknown); }

bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }
// Parameter and intermediate bytes of a control sequence: digits, ";", "<" to "?", blank to "/".
bool isParameterByte(char c) { return c >= 0x20 && c <= 0x3F; }

// What begins a string after Escape: OSC, DCS, APC, PM and SOS.
bool isStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

// A character beyond ASCII, from its first byte on. A byte that cannot be part of it is one key of
// its own, "?", and the bytes after it are read afresh.
Step decodeUtf8Character(std::string_view bytes, bool final) {
  Step broken{1, Key::character('?')};
  const std::size_t length = utf8Length(static_cast<unsigned char>(bytes[0]));
  if (length == 0) return broken;
  for (std::size_t i = 1; i < length && i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return broken;
  }
  if (bytes.size() < length) return final ? broken : Step{};
  const auto decoded = platform::decodeUtf8(bytes.substr(0, length));
  if (!decoded) return broken;  // a long form, or a surrogate
  return {length, keyFromCharacter(decoded->ch)};
}

// Escape and at least one byte more, by the rules every terminal follows.
Step decodeSequence(std::string_view bytes, bool final) {
  if (bytes[1] == '[') return decodeCsi(bytes, final);
  if (bytes[1] == 'O') return decodeSs3(bytes, final);
  if (isStringIntroducer(bytes[1])) return decodeString(bytes, final);
  return decodeAltCharacter(bytes, final);
}

}  // namespace stavorix::codec
