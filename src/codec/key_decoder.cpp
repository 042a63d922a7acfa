// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/key_decoder.h"

#include <algorithm>

#include "codec/key_sequences.h"

namespace stavorix::codec {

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
