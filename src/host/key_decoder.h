#pragma once
// The bytes a terminal sends for the keyboard, turned into key presses: one press is one key, always.
// A character is one key; a key without a character (an arrow, Alt+x, Ctrl+F1, an escape sequence no
// terminal description knows) is one key with code 0; a byte that is not UTF-8 is one "?". Ctrl-L is
// no key: it asks for the screen to be drawn anew.
//
// The bytes of one press may come in pieces. An Escape, or the start of a sequence, at the end of what
// has come waits up to the escape delay for the rest; after that it is taken as it stands (Escape
// alone is the Escape key). The decoder does no input itself: it is given the bytes and the times
// they came, and the time now.

#include "host/backend_only.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal_keys.h"
#include "platform/key.h"

namespace stavorix::platform {

// Long enough for a sequence sent in one go, short enough that Escape alone feels immediate.
inline constexpr std::chrono::milliseconds escapeDelay{25};

class KeyDecoder {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // The terminal description's own key strings come first; every other sequence is read by the rules
  // that xterm, rxvt and the Linux console follow.
  explicit KeyDecoder(const std::vector<KeySequence>& known = {});

  // Bytes as they came from the terminal, at the time they came.
  void add(std::string_view bytes, Instant now);
  // The next key the bytes make, or nullopt when they make none yet (none are left, or what is left
  // is the start of a sequence still within its escape delay).
  std::optional<Key> next(Instant now);
  // When the start of a sequence left over is to be taken as it stands; nullopt when none is left.
  std::optional<Instant> decideAt() const;
  // Ctrl-L was pressed since the last call.
  bool takeRedrawRequest();

  // The longest sequence read whole; the rest of a longer one is dropped up to its end.
  static constexpr std::size_t longestSequence = 32;

  // How the bytes at the start of a text are taken: `length` bytes make `key` (or a redraw, or
  // nothing at all), or, with length 0, they are the start of a sequence that needs more bytes.
  struct Step {
    std::size_t length = 0;
    std::optional<Key> key;
    bool redraw = false;
    bool skipRest = false;  // an over-long sequence: drop what is left of it
  };
  // `final`: no more bytes are coming for what is there (the escape delay has passed).
  Step decode(std::string_view bytes, bool final) const;

 private:
  // Bytes that start with Escape.
  Step decodeEscape(std::string_view bytes, bool final) const;
  // The terminal description's own strings; nullopt when the bytes start none of them.
  std::optional<Step> decodeKnown(std::string_view bytes, bool final) const;
  // While an over-long sequence is dropped: drops the first byte of `rest` when it is still part of
  // it, and says so.
  bool dropSkippedByte(std::string_view rest, bool final);
  // Some key string of the terminal description is longer than the bytes and starts with them.
  bool knownGoesOn(std::string_view bytes) const;

  std::map<std::string, Key, std::less<>> known_;
  std::string pending_;
  std::size_t start_ = 0;      // where the bytes not yet taken begin in pending_
  std::size_t finalUpTo_ = 0;  // the bytes before this had waited their time when more came
  Instant lastArrival_{};
  bool skipping_ = false;  // dropping the rest of an over-long sequence
  bool redraw_ = false;
};

}  // namespace stavorix::platform
