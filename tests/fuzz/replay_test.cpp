// Every build feeds the committed fuzz corpus through the same checks the fuzzer runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/record_reading.h"

namespace stavorix::fuzz {
namespace {

TEST(FuzzCorpusReplay, EveryCorpusInputPassesTheChecks) {
  const std::filesystem::path corpus = STAVORIX_FUZZ_CORPUS;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    // A failed check aborts the test program with the property that failed.
    checkRecordReading(bytes.data(), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "the corpus is empty";
}

}  // namespace
}  // namespace stavorix::fuzz
