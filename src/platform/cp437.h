// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code page 437: the character set of the program's screen and of its files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stavorix::platform {

// The Unicode glyph of a CP437 code. Codes 1 to 31 and 127 are the PC's picture glyphs (☺ ♥ ♪ ...),
// not control characters; code 0 is drawn as a blank.
char32_t cp437ToUnicode(std::uint8_t code);

// The CP437 code of a Unicode character, if it has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

// UTF-8 text to CP437 bytes; a character without a CP437 code, or a broken UTF-8 sequence, becomes "?".
std::string utf8ToCp437(std::string_view utf8);

// CP437 bytes to UTF-8, every byte as its glyph.
std::string cp437ToUtf8(std::string_view cp437);

// Appends one Unicode character to a UTF-8 string.
void appendUtf8(std::string& out, char32_t ch);

// Decodes the UTF-8 sequence at the start of text: the character and the number of bytes it takes, or
// nullopt when the bytes there are not a complete, valid sequence.
struct Utf8Char {
  char32_t ch;
  std::size_t length;
};
std::optional<Utf8Char> decodeUtf8(std::string_view text);

}  // namespace stavorix::platform
