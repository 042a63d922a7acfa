// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes a terminal sends for the keyboard, turned into key presses: one press is one key, always.
// A character is one key; a key without a character (an arrow, Alt+x, Ctrl+F1, an escape sequence no
// terminal description knows) is one key with code 0; a byte that is not UTF-8 is one "?". Ctrl-L is
// no key: it asks for the screen to be drawn anew. What the terminal sends of its own (mouse reports,
// answers to questions, OSC, DCS, APC and PM strings, the marks around a paste) is read whole and is
// no key.
//
// The bytes of one press may come in pieces, over a slow link as much as a second apart. An Escape
// alone at the end of what has come waits the escape delay for more; once a sequence or a UTF-8
// character has begun, its rest is awaited for the sequence delay, since those bytes can be nothing
// else. When the time is up, what came is taken as it stands (Escape alone is the Escape key). A
// sequence whose Escape went as a key of its own before the rest came is one unknown key, never
// letters and digits. The decoder does no input itself: it is given the bytes and the times they
// came, and the time now.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/terminal_keys.h"
#include "platform/key.h"

namespace stavorix::codec {

// The longest gap after an Escape alone (or two, or an Escape and the first byte of a string) at
// which the bytes that follow still belong to it: what a slow link puts between the bytes of one key,
// and short enough that Escape alone still acts at once to the user.
inline constexpr std::chrono::milliseconds escapeDelay{100};
// The longest gap within a sequence or a UTF-8 character once it has begun.
inline constexpr std::chrono::milliseconds sequenceDelay{1200};

class KeyDecoder {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // The terminal description's own key strings come first; every other sequence is read by the rules
  // that xterm, rxvt and the Linux console follow.
  explicit KeyDecoder(const std::vector<KeySequence>& known = {});

  // Bytes as they came from the terminal, at the time they came.
  void add(std::string_view bytes, Instant now) { add(bytes, now, now); }
  // Bytes that came at some time after `since` and by `now` (they were read late): they are taken as
  // having come as early as they may have.
  void add(std::string_view bytes, Instant since, Instant now);
  // The next key the bytes make, or nullopt when they make none yet (none are left, or what is left
  // is the start of a sequence still within its escape delay).
  std::optional<Key> next(Instant now);
  // When the start of a sequence left over is to be taken as it stands; nullopt when none is left.
  // Keys already made are taken by next() at once.
  std::optional<Instant> decideAt() const;
  // Ctrl-L was pressed since the last call.
  bool takeRedrawRequest();

  // The longest sequence read whole; the rest of a longer one is dropped up to its end.
  static constexpr std::size_t longestSequence = 32;
  // The longest OSC, DCS, APC or PM string kept; the rest of a longer one is dropped up to its end.
  static constexpr std::size_t longestString = 512;

  // What is dropped after an over-long sequence or string.
  enum class Skip : std::uint8_t { none, sequence, string };

  // How the bytes at the start of a text are taken: `length` bytes make `key` (or a redraw, or
  // nothing at all), or, with length 0, they are the start of a sequence that needs more bytes.
  struct Step {
    std::size_t length = 0;
    std::optional<Key> key;
    bool redraw = false;
    Skip skip = Skip::none;  // an over-long sequence or string: drop what is left of it
  };
  // `final`: no more bytes are coming for what is there (the escape delay has passed).
  Step decode(std::string_view bytes, bool final) const;

 private:
  // Bytes that start with Escape.
  Step decodeEscape(std::string_view bytes, bool final) const;
  // The terminal description's own strings; nullopt when the bytes start none of them.
  std::optional<Step> decodeKnown(std::string_view bytes, bool final) const;
  // Takes every key the bytes make by `now` into ready_.
  void decideUpTo(Instant now);
  // Takes the bytes of a step; `escapeByTime`: it is an Escape alone whose delay ran out.
  void take(const Step& step, bool escapeByTime);
  // How long the bytes left over wait for more.
  std::chrono::milliseconds delayFor(std::string_view rest) const;
  // While an over-long sequence or string is dropped: drops the first bytes of `rest` when they are
  // still part of it.
  enum class Dropped : std::uint8_t { some, waiting, done };
  Dropped dropSkipped(std::string_view rest, bool final);
  // Some key string of the terminal description is longer than the bytes and starts with them.
  bool knownGoesOn(std::string_view bytes) const;
  // The key of a string of the terminal description; nullptr when it is none.
  const Key* knownKey(std::string_view bytes) const;

  struct Known {
    std::string bytes;
    Key key;
  };
  std::vector<Known> known_;  // sorted by the bytes, each string once
  std::string pending_;
  std::size_t start_ = 0;  // where the bytes not yet taken begin in pending_
  std::deque<Key> ready_;  // keys made and not yet taken
  Instant lastArrival_{};
  Skip skipping_ = Skip::none;
  // An Escape alone went as a key when its delay was up: a "[" or "O" that comes by then is the rest
  // of its sequence.
  std::optional<Instant> restUntil_;
  bool inRest_ = false;  // pending_ holds such a rest, behind an Escape put back before it
  bool redraw_ = false;
};

}  // namespace stavorix::codec
