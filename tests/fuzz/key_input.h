#pragma once
// Fuzz inputs through the keyboard side of the program: the characters a terminal sends, turned into
// keys, and line input with its editing. Every property that fails aborts, so that the fuzzer and the
// replay test both see it.

#include <cstddef>
#include <cstdint>

namespace stavorix::fuzz {

// The bytes as UTF-8 typed at the terminal: each character decoded and turned into a key, checked
// against the text conversion the program uses for its own texts and typed names.
void checkKeyDecoding(const std::uint8_t* data, std::size_t size);

// The bytes as keys typed into a line input (a 0 byte and the next one make a key without a
// character): the text returned and the screen left behind are checked against a plain model of the
// editing. The first byte picks a text entry or a number entry.
void checkLineInput(const std::uint8_t* data, std::size_t size);

}  // namespace stavorix::fuzz
