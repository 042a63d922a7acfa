// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One fuzz input through the reading of score files and of number texts. Every property that fails
// aborts, so that the fuzzer and the replay test both see it.

#include <cstddef>
#include <cstdint>

namespace stavorix::fuzz {

// The first byte picks what is exercised: even, the rest is the content of a score file, which is
// read, ranked against and written into; odd, the rest is a text for the text-to-number reading.
void checkRecordReading(const std::uint8_t* data, std::size_t size);

}  // namespace stavorix::fuzz
