// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace stavorix::codec {
namespace {

// Checks a square wave generator by the samples it writes: their number, pitch, level, silence for
// pitches out of range, and the joining of pieces. The helper here renders from sample 0 in one
// call, and a second helper counts sign changes, from which the pitch test works back to the
// frequency. The last test renders in pieces instead, passing each piece's start, and compares
// them with the helper's wave.
std::vector<std::int16_t> wave(float hertz, unsigned rate, std::size_t count) {
  std::vector<std::int16_t> samples(count);
  squareWave(hertz, rate, 0, samples);
  return samples;
}

std::size_t signChanges(const std::vector<std::int16_t>& samples) {
  std::size_t changes = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // Zero counts as low, so a silent buffer has no changes.
    if ((samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
  }
  return changes;
}

TEST(SquareWave, LengthInSamples) {
  struct Case {
    double seconds;
    unsigned rate;
    std::size_t samples;
  };
  // One tick is 48000 / 18.2 = 2637.36 samples, expected as 2637. Zero, negative and NaN lengths
  // must all give 0.
  const Case cases[] = {
      {0.25, 48000, 12000}, {1.0 / 18.2, 48000, 2637},  // one clock tick
      {0.5, 44100, 22050},  {0.0, 48000, 0},
      {-1.0, 48000, 0},     {std::numeric_limits<double>::quiet_NaN(), 48000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sampleCount(c.seconds, c.rate), c.samples) << c.seconds;
}

TEST(SquareWave, PitchFromTheSamples) {
  // One second at each pitch: a wave of f Hz changes sign 2f times, less the one at the very end.
  struct Case {
    float hertz;
    unsigned rate;
  };
  const Case cases[] = {{800.0F, 48000}, {440.0F, 48000},   {261.63F, 44100},
                        {20.0F, 48000},  {24000.0F, 48000}, {1000.0F, 8000}};
  for (const auto& c : cases) {
    const auto samples = wave(c.hertz, c.rate, c.rate);
    const double expected = 2.0 * c.hertz - 1.0;
    // The tolerance is needed because the count is whole while 261.63 Hz expects 522.26. At 24000
    // Hz each sample flips, which gives 47999.
    EXPECT_NEAR(static_cast<double>(signChanges(samples)), expected, 1.0) << c.hertz;
    EXPECT_EQ(samples.front(), squareWaveAmplitude) << c.hertz;
    for (auto s : samples) ASSERT_EQ(std::abs(s), squareWaveAmplitude) << c.hertz;
  }
}

TEST(SquareWave, EvenPeriodsStayEven) {
  // 800 Hz at 48000 samples a second is exactly 30 samples high, 30 low.
  const auto samples = wave(800.0F, 48000, 120);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Samples 0 to 29 give 0 (high), 30 to 59 give 1 (low), and 60 gives 2, high again.
    const bool high = (i / 30) % 2 == 0;
    ASSERT_EQ(samples[i], high ? squareWaveAmplitude : -squareWaveAmplitude) << i;
  }
}

TEST(SquareWave, PitchesThatCannotSoundAreSilence) {
  // 19.9 and 24000.5 lie just outside 20 and 24000, which the pitch test expects to sound at this
  // rate.
  const float silent[] = {0.0F,
                          19.9F,
                          -440.0F,
                          24000.5F,
                          40000.0F,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()};
  for (float hertz : silent) {
    EXPECT_FALSE(isAudible(hertz, 48000)) << hertz;
    // Filled with 1 so that the zeros below prove the call overwrote the buffer.
    std::vector<std::int16_t> samples(480, 1);
    squareWave(hertz, 48000, 0, samples);
    EXPECT_EQ(samples, std::vector<std::int16_t>(480, 0)) << hertz;
  }
}

TEST(SquareWave, PiecesJoinIntoTheWholeWave) {
  // A long sound is made in pieces of any size; together they must be the wave made at once.
  const float hertz = 523.25F;
  const auto whole = wave(hertz, 44100, 10000);
  std::vector<std::int16_t> pieces;
  std::size_t first = 0;
  // The sizes add up to the 10000 samples of the whole. A half period is about 42.1 samples, so
  // pieces start in the middle of one.
  for (std::size_t size : {1U, 441U, 7U, 3000U, 6551U}) {
    std::vector<std::int16_t> piece(size);
    squareWave(hertz, 44100, first, piece);
    pieces.insert(pieces.end(), piece.begin(), piece.end());
    first += size;
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace stavorix::codec
