// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Custom scales of 1, 5, 6, 7, 8 and 12 notes, each on every layout with a
// root and an octave shift of its own, for the tests that play them through
// the built bundles. What each key plays comes from the core, whose own tests
// check it by hand (tests/ScaleSetTests.cpp): these check that every format
// hands the settings through.

#include "MidiRows.h"
#include "MusicModel.h"
#include "Parameters.h"

#include <initializer_list>
#include <optional>
#include <vector>

namespace tonvale::test
{

struct CustomScaleCase
{
    Settings settings;
    const char* what;

    // Every key pressed at its own sample, on channel 1, and released 200
    // samples later, in one block of 512.
    static Rows everyKey()
    {
        Rows rows;
        for (int key = 0; key < 128; ++key)
            rows.push_back (noteOn (1, key, 100, key));
        for (int key = 0; key < 128; ++key)
            rows.push_back (noteOff (1, key, 0, 200 + key));
        return rows;
    }

    // What everyKey() plays under the settings.
    Rows played() const
    {
        Rows rows;
        for (const auto& row : everyKey())
            if (const auto note = mapKey (row.bytes[1], settings))
                rows.push_back ({ row.position, { row.bytes[0], *note, row.bytes[2] } });
        return rows;
    }
};

inline std::vector<CustomScaleCase> customScaleCases()
{
    struct Set
    {
        std::initializer_list<int> semitones;
        const char* what;
    };
    const Set sets[] {
        { {}, "the root alone" },
        { { 2, 5, 7, 9 }, "five notes" },
        { { 1, 4, 6, 8, 11 }, "six notes" },
        { { 2, 3, 6, 7, 9, 10 }, "seven notes" },
        { { 2, 4, 5, 7, 9, 10, 11 }, "eight notes" },
        { { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, "twelve notes" },
    };

    std::vector<CustomScaleCase> cases;
    int variant = 0;
    for (const auto& set : sets)
        for (int layout = 0; layout < 3; ++layout, ++variant)
        {
            Settings settings;
            settings.root = (variant * 5) % 12;
            settings.scale = (variant * 3) % 14;
            settings.layout = layoutFromIndex (layout);
            settings.octave = variant % 7 - 3;
            settings.custom = true;
            settings.customSet = rootOnly;
            for (const int semitones : set.semitones)
                settings.customSet = static_cast<PitchSet> (settings.customSet | (1u << semitones));
            cases.push_back ({ settings, set.what });
        }
    return cases;
}

} // namespace tonvale::test
