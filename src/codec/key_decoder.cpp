// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/key_decoder.h"

#include <algorithm>

#include "platform/cp437.h"

namespace stavorix::codec {
namespace {

constexpr char escapeByte = '\x1b';
constexpr char ctrlL = '\x0c';
constexpr char bell = '\x07';

// A key without a character that no rule knows.
Key unknownKey() { return Key::extended(keys::scanUnknown); }

// Escape and then the printable character `second` (of ASCII): Alt with that key, which keeps the
// character for a line entry, where it is Escape and then the character.
Key altPrintable(unsigned char second) {
  return Key::escapeThen(withAlt(keyFromCharacter(second)), keyFromCharacter(second));
}

bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }
// Parameter and intermediate bytes of a control sequence: digits, ";", "<" to "?", blank to "/".
bool isParameterByte(char c) { return c >= 0x20 && c <= 0x3F; }

// What begins a string after Escape: OSC, DCS, APC, PM and SOS.
bool isStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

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

using Step = KeyDecoder::Step;

// Bytes read whole that make no key.
Step noKey(std::size_t length) { return {length, std::nullopt}; }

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

// Escape and at least one byte more, by the rules every terminal follows.
Step decodeSequence(std::string_view bytes, bool final) {
  if (bytes[1] == '[') return decodeCsi(bytes, final);
  if (bytes[1] == 'O') return decodeSs3(bytes, final);
  if (isStringIntroducer(bytes[1])) return decodeString(bytes, final);
  return decodeAltCharacter(bytes, final);
}

}  // namespace

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& known) {
  // One block for the whole table, read by halving: it lives as long as the terminal.
  known_.reserve(static_cast<std::size_t>(std::count_if(known.begin(), known.end(), [](const KeySequence& s) {
    return s.bytes.size() >= 2 && s.bytes.size() <= longestSequence;
  })));
  for (const KeySequence& sequence : known) {
    if (sequence.bytes.size() >= 2 && sequence.bytes.size() <= longestSequence) {
      known_.push_back({sequence.bytes, sequence.key});
    }
  }
  // The first name for a string wins: a description that gives two keys the same string cannot
  // tell them apart either. The sort keeps the order of equal strings, and unique keeps the first.
  const auto byBytes = [](const Known& a, const Known& b) { return a.bytes < b.bytes; };
  std::stable_sort(known_.begin(), known_.end(), byBytes);
  known_.erase(std::unique(known_.begin(), known_.end(),
                           [](const Known& a, const Known& b) { return a.bytes == b.bytes; }),
               known_.end());
}

void KeyDecoder::add(std::string_view bytes, Instant since, Instant now) {
  if (bytes.empty()) return;
  since = std::max(since, lastArrival_);
  now = std::max(now, since);
  // What was left waiting and had waited its time before these came is taken as it stands.
  decideUpTo(since);
  const bool restOfSequence = start_ == pending_.size() && skipping_ == Skip::none && restUntil_ &&
                              since <= *restUntil_ && (bytes[0] == '[' || bytes[0] == 'O');
  restUntil_.reset();
  pending_.erase(0, start_);
  start_ = 0;
  if (restOfSequence) {
    // The Escape went as a key already; its sequence is read again behind it, as one unknown key.
    pending_.assign(1, escapeByte);
    inRest_ = true;
  }
  pending_.append(bytes);
  lastArrival_ = now;
  decideUpTo(now);
}

std::optional<Key> KeyDecoder::next(Instant now) {
  decideUpTo(now);
  if (ready_.empty()) return std::nullopt;
  const Key key = ready_.front();
  ready_.pop_front();
  return key;
}

void KeyDecoder::take(const Step& step, bool escapeByTime) {
  start_ += step.length;
  skipping_ = step.skip;
  if (step.redraw) redraw_ = true;
  if (inRest_) {
    // The rest of a sequence whose Escape has gone: one key that no screen offers, or none for a
    // report.
    inRest_ = false;
    if (step.key) ready_.push_back(unknownKey());
    return;
  }
  if (step.key) ready_.push_back(*step.key);
  if (escapeByTime) restUntil_ = lastArrival_ + sequenceDelay;
}

std::chrono::milliseconds KeyDecoder::delayFor(std::string_view rest) const {
  if (skipping_ != Skip::none || inRest_) return sequenceDelay;
  // Escape alone, Escape twice, Escape and a string's introducer: as likely keys of their own.
  const bool escapeAlone = rest == "\x1b" || rest == "\x1b\x1b" ||
                           (rest.size() == 2 && rest[0] == escapeByte && isStringIntroducer(rest[1]));
  return escapeAlone ? escapeDelay : sequenceDelay;
}

void KeyDecoder::decideUpTo(Instant now) {
  for (;;) {
    std::string_view rest(pending_);
    rest.remove_prefix(start_);
    const bool waitedEnough = now - lastArrival_ > delayFor(rest);
    if (skipping_ != Skip::none) {
      const Dropped dropped = dropSkipped(rest, waitedEnough);
      if (dropped == Dropped::some) continue;
      if (dropped == Dropped::waiting) break;
    }
    if (rest.empty()) break;
    Step step = decode(rest, false);
    bool byTime = false;
    if (step.length == 0) {
      if (!waitedEnough) break;
      step = decode(rest, true);
      byTime = true;
    }
    take(step, byTime && step.length == 1 && rest[0] == escapeByte);
  }
  if (start_ == pending_.size()) {
    pending_.clear();
    start_ = 0;
  }
}

KeyDecoder::Dropped KeyDecoder::dropSkipped(std::string_view rest, bool final) {
  if (rest.empty()) {
    if (final) skipping_ = Skip::none;
    return Dropped::waiting;
  }
  const char c = rest[0];
  if (skipping_ == Skip::sequence) {
    if (isParameterByte(c) || isFinalByte(c)) {
      if (isFinalByte(c)) skipping_ = Skip::none;
      ++start_;
      return Dropped::some;
    }
  } else {
    if (c == bell) {
      skipping_ = Skip::none;
      ++start_;
      return Dropped::some;
    }
    if (c == escapeByte) {
      if (rest.size() == 1 && !final) return Dropped::waiting;
      if (rest.size() > 1 && rest[1] == '\\') {
        skipping_ = Skip::none;
        start_ += 2;
        return Dropped::some;
      }
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      ++start_;
      return Dropped::some;
    }
  }
  // A byte that cannot be part of it: read afresh.
  skipping_ = Skip::none;
  return Dropped::done;
}

std::optional<KeyDecoder::Instant> KeyDecoder::decideAt() const {
  if (!ready_.empty()) return lastArrival_;
  if (start_ == pending_.size() && skipping_ == Skip::none) return std::nullopt;
  std::string_view rest(pending_);
  rest.remove_prefix(start_);
  // Decided once the gap is longer than the delay.
  return lastArrival_ + delayFor(rest) + Instant::duration{1};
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
  if (first == ctrlL) return {1, std::nullopt, true};
  const auto lead = static_cast<unsigned char>(first);
  if (lead < 0x80) return {1, keyFromCharacter(lead)};
  return decodeUtf8Character(bytes, final);
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::string_view bytes, bool final) const {
  if (bytes.size() == 1) return final ? Step{1, Key::character(keys::escape)} : Step{};
  if (const auto known = decodeKnown(bytes, final)) return *known;
  if (bytes[1] != escapeByte) return decodeSequence(bytes, final);

  // Escape before a whole sequence is Alt with that key (rxvt sends Alt+Up so); Escape twice
  // otherwise is two Escapes.
  Step escape{1, Key::character(keys::escape)};
  if (bytes.size() == 2) return final ? escape : Step{};
  const std::string_view inner = bytes.substr(1);
  const std::string_view innerStart = inner.substr(0, 2);
  const bool sequenceFollows =
      inner[1] == '[' || inner[1] == 'O' || knownKey(innerStart) != nullptr || knownGoesOn(innerStart);
  if (!sequenceFollows) return escape;
  // What follows the first Escape is read as a sequence of its own, never as a second Alt.
  const auto known = decodeKnown(inner, final);
  const Step step = known ? *known : decodeSequence(inner, final);
  if (step.length == 0) return {};
  // A report behind the Escape: the Escape is a key, the report read afresh.
  if (!step.key) return escape;
  return {1 + step.length, withAlt(*step.key), false, step.skip};
}

std::optional<KeyDecoder::Step> KeyDecoder::decodeKnown(std::string_view bytes, bool final) const {
  // The longest string that the bytes start with, unless they may still become a longer one.
  std::size_t matched = 0;
  const Key* matchedKey = nullptr;
  for (std::size_t length = 2; length <= bytes.size() && length <= longestSequence; ++length) {
    if (const Key* found = knownKey(bytes.substr(0, length)); found != nullptr) {
      matched = length;
      matchedKey = found;
    }
  }
  if (!final && knownGoesOn(bytes)) return Step{};
  if (matchedKey != nullptr) return Step{matched, *matchedKey};
  return std::nullopt;
}

bool KeyDecoder::knownGoesOn(std::string_view bytes) const {
  const auto longer = std::upper_bound(known_.begin(), known_.end(), bytes,
                                       [](std::string_view b, const Known& k) { return b < k.bytes; });
  return longer != known_.end() && longer->bytes.starts_with(bytes);
}

const Key* KeyDecoder::knownKey(std::string_view bytes) const {
  const auto found = std::lower_bound(known_.begin(), known_.end(), bytes,
                                      [](const Known& k, std::string_view b) { return k.bytes < b; });
  return found != known_.end() && found->bytes == bytes ? &found->key : nullptr;
}

}  // namespace stavorix::codec
