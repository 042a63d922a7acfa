// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace stavorix::platform {
namespace {

// Glyphs of the codes 0 to 31 and 128 to 255; 32 to 126 are ASCII and 127 is ⌂.
constexpr std::array<char32_t, 32> lowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by code minus 128, so the order is the data: a glyph moved or left out shifts the
// meaning of those after it. Code DB (219) is entry 91, U+2588, the full block.
constexpr std::array<char32_t, 128> highGlyphs = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',   // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',   // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',   // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',   // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',   // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',   // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',   // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',   // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',   // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',   // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',   // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',   // D8
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',   // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',   // E8
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',   // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};  // F8

// The reverse map, sorted by Unicode character, built once.
using ReverseEntry = std::pair<char32_t, std::uint8_t>;
// Derived from cp437ToUnicode, so a glyph changed in the tables above changes both directions
// together.
const std::array<ReverseEntry, 256>& reverseTable() {
  static const std::array<ReverseEntry, 256> table = [] {
    std::array<ReverseEntry, 256> t{};
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code) {
      t[code] = {cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<std::uint8_t>(code)};
    }
    // Pairs sort by character, then by code; the binary search in unicodeToCp437 relies on this
    // order.
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
  if (code < 32) return lowGlyphs[code];
  if (code == 127) return U'\u2302';
  // 127 has been answered above, so 32 to 126 pass through unchanged.
  if (code < 128) return code;
  return highGlyphs[code - 128];
}

// The match is exact: a look-alike at another code point gives nullopt, and so do control
// characters such as a line feed, since codes below 32 stand for pictures.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
  if (ch == U' ') return 32;  // not code 0, which is drawn the same
  const auto& table = reverseTable();
  // Code 0 is the lowest partner a character can have, so the search lands on the first entry for
  // ch if there is one, else on the next larger character or the end; hence both tests below.
  const auto* it = std::lower_bound(table.begin(), table.end(), ReverseEntry{ch, 0});
  if (it != table.end() && it->first == ch) return it->second;
  return std::nullopt;
}

// The lead byte gives the length and the top bits, and each later byte adds six. E2 99 AA starts
// as 2, becomes 99 and then 266A (hex), the note ♪, with length 3.
std::optional<Utf8Char> decodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t ch = 0;
  // The smallest character that needs this length; a smaller result is an overlong form and is
  // refused, as C1 81 would be, which works out to 41 (hex).
  char32_t minimum = 0;
  if (lead < 0x80) return Utf8Char{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2, ch = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, ch = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, ch = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Must come before the loop, which indexes up to length - 1.
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (next & 0x3F);
  }
  // Surrogates and values past 10FFFF are no characters, even when their bytes are well formed.
  if (ch < minimum || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  return Utf8Char{ch, length};
}

// Does not check ch: the caller passes a valid character. U+2588 takes the three-byte branch and
// gives E2 96 88.
void appendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    auto decoded = decodeUtf8(utf8);
    if (!decoded) {
      out += '?';
      utf8.remove_prefix(1);
      continue;
    }
    auto code = unicodeToCp437(decoded->ch);
    out += code ? static_cast<char>(*code) : '?';
    utf8.remove_prefix(decoded->length);
  }
  return out;
}

std::string cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Three bytes a code are enough, as every glyph in the tables lies below U+10000.
  out.reserve(cp437.size() * 3);
  for (char c : cp437) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace stavorix::platform
