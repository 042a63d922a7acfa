// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The samples of the speaker's sounds: a square wave of signed 16-bit mono PCM. Pure arithmetic, so
// the sound can be checked sample by sample without a device.

#include <cstddef>
#include <cstdint>
#include <span>

namespace stavorix::codec {

// The level of the wave: well below full scale, since a square wave is loud for its amplitude.
inline constexpr std::int16_t squareWaveAmplitude = 8000;

// The lowest pitch that is played; below it, and for 0 Hz, the sound is silence of the same length.
// Above half the sample rate a square wave cannot be represented, so that is silence too.
inline constexpr float lowestAudibleHertz = 20.0F;

// The number of samples that `seconds` last at `rate` samples a second (0 for a length that is not
// a positive number).
std::size_t sampleCount(double seconds, unsigned rate);

// Whether `hertz` sounds at `rate`, or is played as silence.
bool isAudible(float hertz, unsigned rate);

// Fills `out` with samples `first`, `first + 1`, ... of a square wave of `hertz` at `rate`, starting
// high at sample 0; so a long sound can be made in pieces that join without a break. Silence (all 0)
// when the pitch is not audible.
void squareWave(float hertz, unsigned rate, std::size_t first, std::span<std::int16_t> out);

}  // namespace stavorix::codec
