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

struct Corpus {
  const char* name;
  const char* directory;
  Check check;
};

class FuzzCorpusReplay : public ::testing::TestWithParam<Corpus> {};

TEST_P(FuzzCorpusReplay, EveryCorpusInputPassesTheChecks) {
  const std::filesystem::path corpus = std::filesystem::path(STAVORIX_FUZZ_DIR) / GetParam().directory;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    // A failed check aborts the test program with the property that failed.
    GetParam().check(bytes.data(), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "the corpus is empty";
}

INSTANTIATE_TEST_SUITE_P(Corpora, FuzzCorpusReplay,
                         ::testing::Values(Corpus{"ScoreFiles", "corpus", checkRecordReading},
                                           Corpus{"Keys", "corpus-keys", checkKeyDecoding},
                                           Corpus{"LineInput", "corpus-line-input", checkLineInput}),
                         [](const ::testing::TestParamInfo<Corpus>& corpus) {
                           return std::string(corpus.param.name);
                         });

}  // namespace
}  // namespace stavorix::fuzz
