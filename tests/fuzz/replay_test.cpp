// SPDX-License-Identifier: GPL-3.0-or-later
// Every build feeds the committed fuzz corpora through the same checks the fuzzers run.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/key_input.h"
#include "fuzz/record_reading.h"

namespace stavorix::fuzz {
namespace {

using Check = void (*)(const std::uint8_t*, std::size_t);

// Feeds every file of the corpus directory through the check. The tests are named after their corpus,
// so that their names stay the same from build to build.
void replayCorpus(const char* directory, Check check) {
  const std::filesystem::path corpus = std::filesystem::path(STAVORIX_FUZZ_DIR) / directory;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    // A failed check aborts the test program with the property that failed.
    check(bytes.data(), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "the corpus is empty";
}

TEST(FuzzCorpusReplay, ScoreFiles) { replayCorpus("corpus", checkRecordReading); }
TEST(FuzzCorpusReplay, Keys) { replayCorpus("corpus-keys", checkKeyDecoding); }
TEST(FuzzCorpusReplay, LineInput) { replayCorpus("corpus-line-input", checkLineInput); }

}  // namespace
}  // namespace stavorix::fuzz
