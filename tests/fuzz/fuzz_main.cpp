// SPDX-License-Identifier: GPL-3.0-or-later
// The libFuzzer entry over the reading of score files and number texts.

#include <cstddef>
#include <cstdint>

#include "fuzz/record_reading.h"

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  stavorix::fuzz::checkRecordReading(data, size);
  return 0;
}
