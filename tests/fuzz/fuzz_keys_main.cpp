// SPDX-License-Identifier: GPL-3.0-or-later
// The libFuzzer entry over the characters a terminal sends, turned into keys.

#include <cstddef>
#include <cstdint>

#include "fuzz/key_input.h"

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  stavorix::fuzz::checkKeyDecoding(data, size);
  return 0;
}
