#include "host/key_decoder.h"

#include "platform/cp437.h"

namespace stavorix::platform {
namespace {

constexpr char escapeByte = '\x1b';
constexpr char ctrlL = '\x0c';

// A key without a character that no rule knows.
Key unknownKey() { return Key::extended(keys::scanUnknown); }

bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }
// Parameter and intermediate bytes of a control sequence: digits, ";", "<" to "?", blank to "/".
bool isParameterByte(char c) { return c >= 0x20 && c <= 0x3F; }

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

using Step = KeyDecoder::Step;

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
  const auto decoded = decodeUtf8(bytes.substr(0, length));
  if (!decoded) return broken;  // a long form, or a surrogate
  return {length, keyFromCharacter(decoded->ch)};
}

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
Step decodeLinuxFunctionKey(std::string_view bytes, bool final) {
  if (bytes.size() == 3) return final ? Step{3, unknownKey()} : Step{};
  const char last = bytes[3];
  if (last >= 'A' && last <= 'E') return {4, functionKey(last - 'A' + 1, 0)};
  return isFinalByte(last) ? Step{4, unknownKey()} : Step{3, unknownKey()};
}

Step decodeCsi(std::string_view bytes, bool final) {
  if (bytes.size() >= 3 && bytes[2] == '[') return decodeLinuxFunctionKey(bytes, final);
  std::size_t end = 2;
  bool digitsOnly = true;
  while (end < bytes.size() && isParameterByte(bytes[end])) {
    // rxvt ends its keys with Shift in "$" (ESC [ 2 3 $), which is no final byte to others.
    if (bytes[end] == '$' && digitsOnly && end > 2) break;
    digitsOnly = digitsOnly && bytes[end] >= '0' && bytes[end] <= '9';
    if (++end >= KeyDecoder::longestSequence) return {end, unknownKey(), false, true};
  }
  // Cut short, by the end of what came or by a byte that cannot be in it: what there is is one key
  // (just ESC [ is Alt+[).
  const Key cutShort = end == 2 ? withAlt(Key::character('[')) : unknownKey();
  if (end == bytes.size()) return final ? Step{end, cutShort} : Step{};
  if (!isFinalByte(bytes[end]) && bytes[end] != '$') return {end, cutShort};
  return {end + 1, csiKey(bytes.substr(2, end - 2), bytes[end])};
}

Step decodeSs3(std::string_view bytes, bool final) {
  std::size_t end = 2;
  while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) {
    if (++end >= KeyDecoder::longestSequence) return {end, unknownKey(), false, true};
  }
  const Key cutShort = end == 2 ? withAlt(Key::character('O')) : unknownKey();
  if (end == bytes.size()) return final ? Step{end, cutShort} : Step{};
  if (!isFinalByte(bytes[end])) return {end, cutShort};
  return {end + 1, ss3Key(bytes.substr(2, end - 2), bytes[end])};
}

// Escape and then one character: Alt with that key.
Step decodeAltCharacter(std::string_view bytes, bool final) {
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second < 0x80) return {2, second == ctrlL ? unknownKey() : withAlt(keyFromCharacter(second))};
  // Alt with a character beyond ASCII, or with a byte that is not UTF-8: no PC code either way.
  const Step character = decodeUtf8Character(bytes.substr(1), final);
  if (character.length == 0) return {};
  return {1 + character.length, unknownKey()};
}

// Escape and at least one byte more, by the rules every terminal follows.
Step decodeSequence(std::string_view bytes, bool final) {
  if (bytes[1] == '[') return decodeCsi(bytes, final);
  if (bytes[1] == 'O') return decodeSs3(bytes, final);
  return decodeAltCharacter(bytes, final);
}

}  // namespace

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& known) {
  for (const KeySequence& sequence : known) {
    // The first name for a string wins: a description that gives two keys the same string cannot
    // tell them apart either.
    if (sequence.bytes.size() >= 2 && sequence.bytes.size() <= longestSequence) {
      known_.emplace(sequence.bytes, sequence.key);
    }
  }
}

void KeyDecoder::add(std::string_view bytes, Instant now) {
  if (bytes.empty()) return;
  const std::size_t decided = finalUpTo_ > start_ ? finalUpTo_ - start_ : 0;
  pending_.erase(0, start_);
  start_ = 0;
  // What was left waiting has waited its time: it is taken as it stands, whatever comes now.
  finalUpTo_ = now - lastArrival_ >= escapeDelay ? pending_.size() : decided;
  pending_.append(bytes);
  lastArrival_ = now;
}

std::optional<Key> KeyDecoder::next(Instant now) {
  const bool waitedEnough = now - lastArrival_ >= escapeDelay;
  for (;;) {
    std::string_view rest(pending_);
    rest.remove_prefix(start_);
    const bool beforeLastArrival = start_ < finalUpTo_;
    if (beforeLastArrival) rest = rest.substr(0, finalUpTo_ - start_);
    const bool final = beforeLastArrival || waitedEnough;
    if (skipping_ && dropSkippedByte(rest, final)) continue;
    if (rest.empty()) return std::nullopt;
    const Step step = decode(rest, final);
    if (step.length == 0) return std::nullopt;
    start_ += step.length;
    if (step.skipRest) skipping_ = true;
    if (step.redraw) redraw_ = true;
    if (step.key) return step.key;
  }
}

bool KeyDecoder::dropSkippedByte(std::string_view rest, bool final) {
  if (rest.empty()) {
    if (final) skipping_ = false;
    return false;
  }
  if (isParameterByte(rest[0]) || isFinalByte(rest[0])) {
    skipping_ = !isFinalByte(rest[0]);
    ++start_;
    return true;
  }
  skipping_ = false;
  return false;
}

std::optional<KeyDecoder::Instant> KeyDecoder::decideAt() const {
  if (start_ == pending_.size() && !skipping_) return std::nullopt;
  return lastArrival_ + escapeDelay;
}

bool KeyDecoder::takeRedrawRequest() {
  const bool requested = redraw_;
  redraw_ = false;
  return requested;
}

KeyDecoder::Step KeyDecoder::decode(std::string_view bytes, bool final) const {
  if (bytes.empty()) return {};
  const char first = bytes[0];
  if (first == escapeByte) return decodeEscape(bytes, final);
  if (first == ctrlL) return {1, std::nullopt, true, false};
  const auto lead = static_cast<unsigned char>(first);
  if (lead < 0x80) return {1, keyFromCharacter(lead)};
  return decodeUtf8Character(bytes, final);
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::string_view bytes, bool final) const {
  if (bytes.size() == 1) return final ? Step{1, Key::character(keys::escape)} : Step{};
  if (const auto known = decodeKnown(bytes, final)) return *known;
  if (bytes[1] != escapeByte) return decodeSequence(bytes, final);

  // Escape before a whole sequence is Alt with that key (rxvt sends Alt+Up so); Escape twice
  // otherwise is Alt+Escape.
  Step altEscape{2, withAlt(Key::character(keys::escape))};
  if (bytes.size() == 2) return final ? altEscape : Step{};
  const std::string_view inner = bytes.substr(1);
  const std::string_view innerStart = inner.substr(0, 2);
  const bool sequenceFollows =
      inner[1] == '[' || inner[1] == 'O' || known_.contains(innerStart) || knownGoesOn(innerStart);
  if (!sequenceFollows) return altEscape;
  // What follows the first Escape is read as a sequence of its own, never as a second Alt.
  const auto known = decodeKnown(inner, final);
  const Step step = known ? *known : decodeSequence(inner, final);
  if (step.length == 0) return {};
  return {1 + step.length, step.key ? withAlt(*step.key) : unknownKey(), false, step.skipRest};
}

std::optional<KeyDecoder::Step> KeyDecoder::decodeKnown(std::string_view bytes, bool final) const {
  // The longest string that the bytes start with, unless they may still become a longer one.
  std::size_t matched = 0;
  const Key* matchedKey = nullptr;
  for (std::size_t length = 2; length <= bytes.size() && length <= longestSequence; ++length) {
    if (const auto found = known_.find(bytes.substr(0, length)); found != known_.end()) {
      matched = length;
      matchedKey = &found->second;
    }
  }
  if (!final && knownGoesOn(bytes)) return Step{};
  if (matchedKey != nullptr) return Step{matched, *matchedKey};
  return std::nullopt;
}

bool KeyDecoder::knownGoesOn(std::string_view bytes) const {
  const auto longer = known_.upper_bound(bytes);
  return longer != known_.end() && longer->first.starts_with(bytes);
}

}  // namespace stavorix::platform
