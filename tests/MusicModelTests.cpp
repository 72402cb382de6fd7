// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExpectedNames.h"
#include "MusicModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{

// Tests the mapping from keyboard keys to notes, and the scale catalogue behind it, against
// literal expected values. A mapping case names its scale as text; scaleNamed looks that up in the
// catalogue, throwing on an unknown name, and the parameterised test compares what mapKey returns
// for each key with the listed note or with nothing. The remaining tests take the smaller
// functions one at a time: step counting, index clamping, hints, floor division, the tonic and the
// catalogue's own shape. No state is shared between tests beyond the catalogue, which they only
// read.
const tonvale::Scale& scaleNamed (const std::string& name)
{
    for (const auto& scale : tonvale::scales())
        if (name == scale.name)
            return scale;
    throw std::invalid_argument ("no scale " + name);
}

struct MappingCase
{
    std::string scale;
    tonvale::Layout layout;
    int root;
    int octave;
    // Parallel to notes: keys[i] must give notes[i], where an empty optional means that the key
    // plays nothing.
    std::vector<int> keys;
    std::vector<std::optional<int>> notes;
};

// GoogleTest picks this up to print the parameter when a case fails. It has to stay in the same
// namespace as MappingCase to be found by argument-dependent lookup.
std::ostream& operator<< (std::ostream& os, const MappingCase& c)
{
    return os << c.scale << " layout " << static_cast<int> (c.layout) << " root " << c.root << " octave " << c.octave;
}

class KeyMapping : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P (KeyMapping, KeysPlayTheExpectedNotes)
{
    const auto& c = GetParam();
    // The loop indexes both lists with one counter, so a length mismatch must stop the test here
    // instead of reading past the end of notes.
    ASSERT_EQ (c.keys.size(), c.notes.size());

    for (size_t i = 0; i < c.keys.size(); ++i)
        EXPECT_EQ (tonvale::mapKey (c.keys[i], c.root, scaleNamed (c.scale), c.layout, c.octave), c.notes[i])
            << "key " << c.keys[i];
}

using tonvale::Layout;
constexpr auto none = std::nullopt;

// Expected notes count layout keys from the tonic and wrap by the scale's size, not by the
// keyboard octave. Key 72 is seven white keys above 60; with five notes, 7 = 1 * 5 + 2, so it
// plays one octave plus the third note: 60 + 12 + 4 = 76. The case with keys 56 and 61 shows that
// black keys are silent in the white layout.
INSTANTIATE_TEST_SUITE_P (WorkedExamples,
                          KeyMapping,
                          ::testing::Values (MappingCase { "Minor",
                                                           Layout::whiteKeys,
                                                           0,
                                                           0,
                                                           { 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72 },
                                                           { 55, 56, 58, 60, 62, 63, 65, 67, 68, 70, 72 } },
                                             MappingCase {
                                                 "Minor", Layout::whiteKeys, 0, 0, { 56, 61 }, { none, none } },
                                             MappingCase { "Major Pentatonic",
                                                           Layout::whiteKeys,
                                                           0,
                                                           0,
                                                           { 60, 62, 64, 65, 67, 69, 71, 72 },
                                                           { 60, 62, 64, 67, 69, 72, 74, 76 } },
                                             MappingCase { "Major Pentatonic",
                                                           Layout::blackKeys,
                                                           0,
                                                           0,
                                                           { 56, 58, 61, 63, 66, 68, 70, 73 },
                                                           { 55, 57, 60, 62, 64, 67, 69, 72 } },
                                             MappingCase { "Major",
                                                           Layout::allKeys,
                                                           0,
                                                           0,
                                                           { 59, 60, 61, 62, 63, 64, 65, 66, 67 },
                                                           { 59, 60, 62, 64, 65, 67, 69, 71, 72 } },
                                             MappingCase { "Major", Layout::whiteKeys, 7, 0, { 60, 62 }, { 55, 57 } },
                                             MappingCase { "Major", Layout::whiteKeys, 6, 0, { 60, 62 }, { 66, 68 } }));

// These cases sit on both sides of the 0 to 127 limit; a result outside it is dropped, not
// clamped. With octave 3, key 91 plays 91 + 36 = 127, while 93 would be 129 and gives none. In the
// last case key 24 is 36 steps down, and -36 = -6 * 7 + 6, so the note would be 60 - 72 + 11 = -1.
INSTANTIATE_TEST_SUITE_P (
    RangeEdges,
    KeyMapping,
    ::testing::Values (
        // C major on the white keys plays the keys themselves, end to end.
        MappingCase { "Major", Layout::whiteKeys, 0, 0, { 0, 127 }, { 0, 127 } },
        MappingCase { "Major", Layout::whiteKeys, 0, 3, { 91, 93, 95, 96, 127 }, { 127, none, none, none, none } },
        MappingCase { "Major", Layout::whiteKeys, 0, -3, { 0, 35, 36, 38 }, { none, none, 0, 2 } },
        // Below middle C the step counts downwards with floor division.
        MappingCase { "Minor", Layout::whiteKeys, 0, 0, { 59, 48, 47 }, { 58, 48, 46 } },
        // A six-note scale wraps after six white keys.
        MappingCase { "Blues", Layout::whiteKeys, 0, 0, { 69, 71, 59 }, { 70, 72, 58 } },
        // The tonic wraps between F# and G.
        MappingCase { "Major", Layout::allKeys, 6, 0, { 60 }, { 66 } },
        MappingCase { "Major", Layout::allKeys, 7, 0, { 60 }, { 55 } },
        MappingCase { "Major", Layout::allKeys, 0, 0, { 24, 25, 26 }, { none, 0, 2 } }));

TEST (LayoutStep, CountsTheKeysTheLayoutUses)
{
    struct Case
    {
        int key;
        Layout layout;
        std::optional<int> step;
    };

    // Step 0 is key 60 for the white and full layouts but 61, the first black key above it, for
    // the black one. Key 0 lies five octaves below 60, hence -5 * 7 = -35 white steps, and key 1
    // lies five octaves below 61, hence -5 * 5 = -25 black steps.
    const Case cases[] {
        { 60, Layout::whiteKeys, 0 },    { 62, Layout::whiteKeys, 1 },  { 59, Layout::whiteKeys, -1 },
        { 61, Layout::whiteKeys, none }, { 48, Layout::whiteKeys, -7 }, { 0, Layout::whiteKeys, -35 },
        { 127, Layout::whiteKeys, 39 },  { 61, Layout::blackKeys, 0 },  { 58, Layout::blackKeys, -1 },
        { 60, Layout::blackKeys, none }, { 1, Layout::blackKeys, -25 }, { 60, Layout::allKeys, 0 },
        { 0, Layout::allKeys, -60 },     { 127, Layout::allKeys, 67 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tonvale::layoutStep (c.key, c.layout), c.step) << "key " << c.key;
}

TEST (LayoutStep, WhiteAndBlackLayoutsNeverShareAKey)
{
    // C#, D#, F#, G# and A#.
    const std::set<int> blackPitchClasses { 1, 3, 6, 8, 10 };

    for (int key = 0; key < 128; ++key)
    {
        const bool black = blackPitchClasses.count (key % 12) > 0;
        EXPECT_EQ (tonvale::isBlackKey (key), black) << key;
        EXPECT_EQ (tonvale::layoutStep (key, Layout::whiteKeys).has_value(), ! black) << key;
        EXPECT_EQ (tonvale::layoutStep (key, Layout::blackKeys).has_value(), black) << key;

        for (const auto& scale : tonvale::scales())
        {
            // The layout is deliberately the one that does not contain the key, so no scale may
            // produce a note from it.
            EXPECT_EQ (tonvale::mapKey (key, 0, scale, black ? Layout::whiteKeys : Layout::blackKeys, 0), std::nullopt);
        }
    }
}

// Out-of-range indices go to the nearest end: -5 becomes the first layout and 9 the last.
TEST (LayoutStep, ChoiceIndexIsClampedToALayout)
{
    EXPECT_EQ (tonvale::layoutFromIndex (-5), Layout::whiteKeys);
    EXPECT_EQ (tonvale::layoutFromIndex (0), Layout::whiteKeys);
    EXPECT_EQ (tonvale::layoutFromIndex (1), Layout::blackKeys);
    EXPECT_EQ (tonvale::layoutFromIndex (2), Layout::allKeys);
    EXPECT_EQ (tonvale::layoutFromIndex (9), Layout::allKeys);
}

TEST (Hint, FollowsTheKeysAndTheScaleSize)
{
    struct Case
    {
        int layout, numNotes;
        const char* hint;
    };
    // Octaves line up only when the scale has as many notes as the layout has keys per octave:
    // seven white or five black. Six notes match neither, and the full layout gives the same hint
    // for every size.
    const Case cases[] {
        { 0, 5, "5 NOTES: TRY THE BLACK KEYS" },
        { 0, 6, "6 NOTES: OCTAVES SHIFT ACROSS THE KEYS" },
        { 0, 7, "OCTAVES LINE UP WITH THE KEYS" },
        { 1, 5, "OCTAVES LINE UP WITH THE KEYS" },
        { 1, 6, "6 NOTES: OCTAVES SHIFT ACROSS THE KEYS" },
        { 1, 7, "7 NOTES: TRY THE WHITE KEYS" },
        { 2, 5, "EVERY KEY PLAYS THE NEXT NOTE" },
        { 2, 6, "EVERY KEY PLAYS THE NEXT NOTE" },
        { 2, 7, "EVERY KEY PLAYS THE NEXT NOTE" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tonvale::hintText (tonvale::layoutFromIndex (c.layout), c.numNotes), c.hint)
            << c.layout << " " << c.numNotes;
}

// Built-in division truncates towards zero, so -1 / 12 is 0 and -1 % 12 is -1, which would
// misplace keys below the tonic. Each pair here satisfies quotient * divisor + remainder = value,
// as in -2 * 7 + 6 = -8.
TEST (FloorDivision, RoundsTowardsMinusInfinity)
{
    EXPECT_EQ (tonvale::floorDiv (-1, 12), -1);
    EXPECT_EQ (tonvale::floorMod (-1, 12), 11);
    EXPECT_EQ (tonvale::floorDiv (-7, 7), -1);
    EXPECT_EQ (tonvale::floorMod (-7, 7), 0);
    EXPECT_EQ (tonvale::floorDiv (-8, 7), -2);
    EXPECT_EQ (tonvale::floorMod (-8, 7), 6);
    EXPECT_EQ (tonvale::floorDiv (13, 12), 1);
    EXPECT_EQ (tonvale::floorMod (13, 12), 1);
}

TEST (RootNote, TonicSitsWithinSixSemitonesOfMiddleC)
{
    // Roots 0 to 6 go up from 60 and roots 7 to 11 drop an octave, so the tonic stays between 55
    // and 66.
    const int expected[] { 60, 61, 62, 63, 64, 65, 66, 55, 56, 57, 58, 59 };
    for (int root = 0; root < 12; ++root)
        EXPECT_EQ (tonvale::rootNote (root), expected[root]) << root;
}

TEST (Catalogue, FourteenWellFormedScalesInChoiceOrder)
{
    const auto& catalogue = tonvale::scales();
    // Fatal on purpose: the loop below uses the catalogue's index to read scaleNames, which must
    // not run past its entries.
    ASSERT_EQ (catalogue.size(), 14u);

    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& scale = catalogue[i];
        EXPECT_STREQ (scale.name, tonvale::test::scaleNames[i]);
        EXPECT_LE (std::string (scale.shortName).size(), 10u);
        EXPECT_TRUE (scale.numNotes == 5 || scale.numNotes == 6 || scale.numNotes == 7) << scale.name;
        EXPECT_EQ (scale.intervals[0], 0);

        // Strictly rising intervals rule out duplicates. Together with a first interval of 0 and a
        // last one below 12, they make each further step play a higher note, even across the
        // octave wrap.
        for (int d = 1; d < scale.numNotes; ++d)
            EXPECT_LT (scale.intervals[(size_t) d - 1], scale.intervals[(size_t) d]) << scale.name;
        EXPECT_LT (scale.intervals[(size_t) scale.numNotes - 1], 12) << scale.name;

        // Slots beyond the scale's own notes must stay zero, so a shorter scale carries no stray
        // intervals.
        for (int d = scale.numNotes; d < 7; ++d)
            EXPECT_EQ (scale.intervals[(size_t) d], 0) << scale.name;
    }

    // Created once: every call sees the same list.
    EXPECT_EQ (&tonvale::scales(), &catalogue);
}

} // namespace
