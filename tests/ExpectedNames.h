// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

// The names a musician sees for the scales and the key layouts, written out
// here rather than taken from the tables the code is built from.
namespace tonvale::test
{
inline constexpr std::array<const char*, 14> scaleNames { "Major",
                                                          "Minor",
                                                          "Dorian",
                                                          "Phrygian",
                                                          "Lydian",
                                                          "Mixolydian",
                                                          "Locrian",
                                                          "Harmonic Minor",
                                                          "Melodic Minor",
                                                          "Major Pentatonic",
                                                          "Minor Pentatonic",
                                                          "Blues",
                                                          "Phrygian Dominant",
                                                          "Hungarian Minor" };

inline constexpr std::array<const char*, 3> layoutNames { "White keys", "Black keys", "All keys" };
} // namespace tonvale::test
