// SPDX-License-Identifier: GPL-3.0-or-later
// The libFuzzer entry over line input and its editing.

#include <cstddef>
#include <cstdint>

#include "fuzz/key_input.h"

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  stavorix::fuzz::checkLineInput(data, size);
  return 0;
}
