// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the bytes of one key are by the rules every terminal follows, whatever its description says:
// control sequences (ESC [), SS3 (ESC O), the strings a terminal sends of its own (OSC, DCS, APC, PM,
// SOS), Alt with a character, and UTF-8. The key decoder (key_decoder.h) asks them once the terminal
// description's own strings have had their turn, and keeps the time.

#include <string_view>

#include "codec/key_decoder.h"
#include "platform/key.h"

namespace stavorix::codec {

inline constexpr char escapeByte = '\x1b';
inline constexpr char ctrlL = '\x0c';
inline constexpr char bell = '\x07';

// A key without a character that no rule knows.
Key unknownKey();

// The final byte of a control sequence, and the parameter and intermediate bytes before it (digits,
// ";", "<" to "?", blank to "/").
bool isFinalByte(char c);
bool isParameterByte(char c);
// What begins a string after Escape: OSC, DCS, APC, PM and SOS.
bool isStringIntroducer(char c);

// A character beyond ASCII, from its first byte on. A byte that cannot be part of it is one key of
// its own, "?", and the bytes after it are read afresh. `final`: no more bytes are coming.
KeyDecoder::Step decodeUtf8Character(std::string_view bytes, bool final);
// Escape and at least one byte more.
KeyDecoder::Step decodeSequence(std::string_view bytes, bool final);

}  // namespace stavorix::codec
