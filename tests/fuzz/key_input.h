// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fuzz inputs through the keyboard side of the program: the characters a terminal sends, turned into
// keys, and line input with its editing. Every property that fails aborts, so that the fuzzer and the
// replay test both see it.

#include <cstddef>
#include <cstdint>

namespace stavorix::fuzz {

// The bytes through the program's key decoder, as a terminal sends them. Taken as they are, together
// or a byte at a time: the same keys, never more keys than bytes, and without an Escape among them
// the keys of the characters one by one (a byte that is not UTF-8 is one "?"). Taken as a script of
// key presses (plain, Alt, modified and unknown keys, glyphs, bad bytes, Ctrl-L) typed one after
// another: each press is exactly one key of its kind.
void checkKeyDecoding(const std::uint8_t* data, std::size_t size);

// The bytes as keys typed into a line input: the text returned and the screen left behind are checked
// against a plain model of the editing. The first byte picks a text entry or a number entry (bit 0),
// and whether the rest is keys (a 0 byte and the next one make a key without a character) or the
// bytes a terminal sends, through the key decoder (bit 1).
void checkLineInput(const std::uint8_t* data, std::size_t size);

}  // namespace stavorix::fuzz
