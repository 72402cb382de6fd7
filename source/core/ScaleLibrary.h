// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Named scales beyond the fourteen of the "scale" choice: starting points for
// a custom scale, and the names a custom set takes when it equals one. Each
// is written as musicians write it, as degrees of the major scale, which
// gives its notes and the letter each is spelled on.

#include "MusicModel.h"

#include <array>
#include <optional>

namespace tonvale
{

struct LibraryScale
{
    const char* name;
    // Degrees 1 to 7, each with its sharps or flats, upwards from "1".
    const char* degrees;
};

// The order of the window's list and of the LV2 presets. No two hold the same
// notes, and none holds the notes of one of the fourteen.
inline constexpr std::array<LibraryScale, 36> scaleLibrary { {
    { "Harmonic Major", "1 2 3 4 5 b6 7" },
    { "Double Harmonic", "1 b2 3 4 5 b6 7" },
    { "Hungarian Major", "1 #2 3 #4 5 6 b7" },
    { "Neapolitan Major", "1 b2 b3 4 5 6 7" },
    { "Neapolitan Minor", "1 b2 b3 4 5 b6 7" },
    { "Lydian Dominant", "1 2 3 #4 5 6 b7" },
    { "Lydian Augmented", "1 2 3 #4 #5 6 7" },
    { "Mixolydian b6", "1 2 3 4 5 b6 b7" },
    { "Locrian Natural 2", "1 2 b3 4 b5 b6 b7" },
    { "Altered", "1 b2 b3 b4 b5 b6 b7" },
    { "Dorian b2", "1 b2 b3 4 5 6 b7" },
    { "Ukrainian Dorian", "1 2 b3 #4 5 6 b7" },
    { "Hungarian Gypsy", "1 2 b3 #4 5 b6 b7" },
    { "Major Locrian", "1 2 3 4 b5 b6 b7" },
    { "Persian", "1 b2 3 4 b5 b6 7" },
    { "Oriental", "1 b2 3 4 b5 6 b7" },
    { "Enigmatic", "1 b2 3 #4 #5 #6 7" },
    { "Leading Whole Tone", "1 2 3 #4 #5 #6 7" },
    { "Whole Tone", "1 2 3 #4 #5 b7" },
    { "Augmented", "1 #2 3 5 #5 7" },
    { "Prometheus", "1 2 3 #4 6 b7" },
    { "Tritone", "1 b2 3 b5 5 b7" },
    { "Major Blues", "1 2 b3 3 5 6" },
    { "Half-Whole Diminished", "1 b2 #2 3 #4 5 6 b7" },
    { "Whole-Half Diminished", "1 2 b3 4 b5 #5 6 7" },
    { "Bebop Major", "1 2 3 4 5 #5 6 7" },
    { "Bebop Dominant", "1 2 3 4 5 6 b7 7" },
    { "Bebop Minor", "1 2 b3 3 4 5 6 b7" },
    { "Hirajoshi", "1 2 b3 5 b6" },
    { "In", "1 b2 4 5 b6" },
    { "Insen", "1 b2 4 5 b7" },
    { "Iwato", "1 b2 4 b5 b7" },
    { "Kumoi", "1 2 b3 5 6" },
    { "Yo", "1 2 4 5 6" },
    { "Egyptian", "1 2 4 5 b7" },
    { "Chromatic", "1 b2 2 b3 3 4 #4 5 b6 6 b7 7" },
} };

// A degree of the major scale as written ("b3", "#4"): its number from 1 to 7
// and its sharps (positive) or flats (negative).
struct Degree
{
    int number = 0;
    int alteration = 0;

    constexpr int semitones() const noexcept
    {
        constexpr int major[] { 0, 2, 4, 5, 7, 9, 11 };
        return major[number - 1] + alteration;
    }
};

// The degrees of a library entry, in order; at most twelve.
struct Degrees
{
    std::array<Degree, 12> items {};
    int count = 0;
};

constexpr Degrees parseDegrees (const char* text) noexcept
{
    Degrees result;
    for (const char* c = text; *c != '\0' && result.count < 12;)
    {
        if (*c == ' ')
        {
            ++c;
            continue;
        }
        Degree degree;
        for (; *c == '#' || *c == 'b'; ++c)
            degree.alteration += *c == '#' ? 1 : -1;
        if (*c >= '1' && *c <= '7')
            degree.number = *c++ - '0';
        else
            degree.number = 1;
        result.items[static_cast<std::size_t> (result.count++)] = degree;
    }
    return result;
}

constexpr Scale libraryScale (const LibraryScale& entry) noexcept
{
    Scale scale { entry.name, entry.name, 0, {}, -1, entry.degrees };
    const auto degrees = parseDegrees (entry.degrees);
    for (int i = 0; i < degrees.count; ++i)
        scale.intervals[static_cast<std::size_t> (scale.numNotes++)] =
            floorMod (degrees.items[static_cast<std::size_t> (i)].semitones(), 12);
    return scale;
}

// Every named scale as one list: the fourteen of the "scale" choice first, in
// their order, then the library.
constexpr int numNamedScales = 14 + static_cast<int> (scaleLibrary.size());

// The named scale at that place of the list, kept within it.
Scale namedScale (int index) noexcept;

// The place in that list of the named scale whose notes the set holds.
std::optional<int> namedScaleIndexFor (PitchSet set) noexcept;

// The named scale whose notes the set holds, if any.
std::optional<Scale> namedScaleFor (PitchSet set) noexcept;

} // namespace tonvale
