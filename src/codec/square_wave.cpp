// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/square_wave.h"

#include <algorithm>
#include <cmath>

namespace stavorix::codec {

std::size_t sampleCount(double seconds, unsigned rate) {
  // Comparison written so that NaN also gives 0.
  if (!(seconds > 0.0)) return 0;
  const double count = std::round(seconds * rate);
  // Longer than any sound the program asks for; keeps the conversion defined for absurd input.
  constexpr double longest = 1.0e12;
  return static_cast<std::size_t>(std::min(count, longest));
}

bool isAudible(float hertz, unsigned rate) {
  return hertz >= lowestAudibleHertz && static_cast<double>(hertz) <= rate / 2.0;
}

void squareWave(float hertz, unsigned rate, std::size_t first, std::span<std::int16_t> out) {
  if (!isAudible(hertz, rate)) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  // Sample i lies in half-period floor(i * 2 * hertz / rate); even half-periods are high. Working
  // from the sample index rather than adding up a phase keeps long sounds free of drift.
  // The product comes first and the division last, so that boundaries that fall on a whole sample
  // (800 Hz at 48000, say) land exactly.
  const double twiceHertz = 2.0 * static_cast<double>(hertz);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const double position = static_cast<double>(first + k) * twiceHertz / rate;
    const auto half = static_cast<std::uint64_t>(std::floor(position));
    out[k] = (half % 2 == 0) ? squareWaveAmplitude : static_cast<std::int16_t>(-squareWaveAmplitude);
  }
}

}  // namespace stavorix::codec
