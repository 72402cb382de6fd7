// SPDX-License-Identifier: GPL-3.0-or-later

// Scales of any set of notes: what they play, what they are called, and how
// they are spelled, by the core alone.

#include "MusicModel.h"
#include "Parameters.h"
#include "ScaleLibrary.h"
#include "Spelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Names = std::vector<std::string>;

// The set of the listed semitones above the root.
tonvale::PitchSet setOf (std::initializer_list<int> semitones)
{
    // The root's bit comes from rootOnly, so callers list just the other notes, and setOf ({}) is
    // the root by itself.
    tonvale::PitchSet set = tonvale::rootOnly;
    // Bit n stands for the note n semitones above the root: setOf ({ 2, 3 }) adds 4 and 8 to the
    // root's bit. Order and repeats in the list make no difference, since the bits are joined with
    // or. The cast brings the unsigned result back to the set's own type.
    for (const int s : semitones)
        set = (tonvale::PitchSet) (set | (1u << s));
    return set;
}

// Builds settings that play the given set. The scale choice keeps its default, which has no effect
// on the notes while custom is on. Layout comes as an index, so the case tables can hold plain
// numbers.
tonvale::Settings customSettings (tonvale::PitchSet set, int root = 0, int layout = 0, int octave = 0)
{
    tonvale::Settings settings;
    settings.root = root;
    settings.layout = tonvale::layoutFromIndex (layout);
    settings.octave = octave;
    settings.custom = true;
    settings.customSet = set;
    return settings;
}

// The pitch class a spelled name sounds.
int pitchOf (const std::string& name)
{
    // The index is the letter's distance from A, so C, two letters on, finds pitch 0 at index 2.
    static constexpr int letterPitch[] { 9, 11, 0, 2, 4, 5, 7 }; // A to G
    // An empty name makes at() throw, which fails the test instead of reading past the text. The
    // letter must be a capital from A to G, as the table has seven entries.
    int pitch = letterPitch[name.at (0) - 'A'];
    // Any character after the letter that is not a sharp counts as a flat: Bbb is 11 - 1 - 1 = 9,
    // the pitch of A.
    for (size_t i = 1; i < name.size(); ++i)
        pitch += name[i] == '#' ? 1 : -1;
    // The sum can leave 0 to 11 at either end: Cb gives -1, which must become 11, and B# gives 12,
    // which must become 0. A plain % would leave the -1 negative.
    return tonvale::floorMod (pitch, 12);
}

// Counts the characters after the letter, so F# has 1 and Bbb has 2. It relies on one character
// per sharp or flat, as pitchOf does.
int accidentalsOf (const std::string& name) { return (int) name.size() - 1; }

// Puts one space between names and none at the ends, the form of the expected texts and the
// fixtures' last field. No names give an empty text.
std::string joined (const Names& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// The rows of a spelling fixture (tests/fixtures): "name|root|names".
struct SpellingRow
{
    // The order of these members matters: spellingRows fills them by position, and the tests
    // unpack them by position too. The whole line is kept so that a test can count distinct rows.
    std::string line, name, root, names;
};

// Reads to the end of the stream. A file that is empty or cut short just gives fewer rows, so the
// tests that use this also check how many they got.
std::vector<SpellingRow> spellingRows (std::istream& file)
{
    std::vector<SpellingRow> rows;
    for (std::string line; std::getline (file, line);)
    {
        SpellingRow row { line, {}, {}, {} };
        std::istringstream fields (line);
        std::getline (fields, row.name, '|');
        std::getline (fields, row.root, '|');
        // With no separator given, this takes the rest of the line, spaces between the note names
        // included.
        std::getline (fields, row.names);
        rows.push_back (std::move (row));
    }
    return rows;
}

} // namespace

// Plays each built-in scale twice, once by its index and once as a custom set with the same notes,
// over 12 roots, 3 layouts, 7 octaves and all 128 keys. The two must agree on silence, note and
// degree.
TEST (ScaleSets, ANamedScalesNotesPlayWhatTheScalePlays)
{
    for (int index = 0; index < (int) tonvale::scales().size(); ++index)
        for (int root = 0; root < 12; ++root)
            for (int layout = 0; layout < 3; ++layout)
                for (int octave = -3; octave <= 3; ++octave)
                {
                    tonvale::Settings named;
                    named.root = root;
                    named.scale = index;
                    named.layout = tonvale::layoutFromIndex (layout);
                    named.octave = octave;
                    // Copied after the other fields are set, so the two settings differ in nothing
                    // but the custom switch and its set.
                    auto custom = named;
                    custom.custom = true;
                    custom.customSet = tonvale::pitchSetOf (tonvale::scales()[(size_t) index]);

                    // Silence is compared first, over all keys. The next loop reads the custom
                    // result without testing it, and that is valid only because a mismatch here
                    // has already ended the test.
                    for (int key = 0; key < 128; ++key)
                        ASSERT_EQ (tonvale::playKey (key, custom).has_value(),
                                   tonvale::playKey (key, named).has_value());
                    // Keys that are silent for the named scale are skipped here, having been
                    // compared above.
                    for (int key = 0; key < 128; ++key)
                        if (const auto played = tonvale::playKey (key, named))
                        {
                            ASSERT_EQ (tonvale::playKey (key, custom)->note, played->note)
                                << tonvale::scales()[(size_t) index].name << " root " << root << " layout " << layout
                                << " octave " << octave << " key " << key;
                            // Two mappings could reach the same note and still count its place in
                            // the scale differently, so the degree is compared as well.
                            ASSERT_EQ (tonvale::playKey (key, custom)->degree, played->degree);
                        }
                }
}

TEST (ScaleSets, KeysStepThroughTheSetAndTheNextOctaveStartsAfterAFullSet)
{
    struct Case
    {
        const char* what;
        tonvale::PitchSet set;
        int root, layout, octave;
        // Keys and notes are paired by index, so both lists need the same length.
        std::vector<int> keys;
        std::vector<int> notes; // -1: nothing
    };

    // Take six notes on the white keys with root 2, one octave up. Key 60 plays 60 + 2 + 12 = 74,
    // and 62 plays the second note, 75. Key 71 is the seventh white key, one more than the set has
    // notes, so it starts the next octave at 86. Below key 60 the count runs backwards: with eight
    // notes, 59 plays the set's last note an octave down, 48 + 10 = 58. In the last case key 127
    // is 39 white keys above 60, so it would need note 60 + 36 + 39 = 135, beyond 127.
    const Case cases[] {
        { "the root alone, white keys", setOf ({}), 0, 0, 0, { 59, 60, 62, 64, 61 }, { 48, 60, 72, 84, -1 } },
        { "the root alone, all keys, from G below", setOf ({}), 7, 2, 0, { 59, 60, 61 }, { 43, 55, 67 } },
        { "five notes on the black keys",
          setOf ({ 2, 5, 7, 9 }),
          0,
          1,
          0,
          { 58, 61, 63, 66, 68, 70, 73 },
          { 57, 60, 62, 65, 67, 69, 72 } },
        { "six notes on the white keys, octave up",
          setOf ({ 1, 4, 6, 8, 11 }),
          2,
          0,
          1,
          { 60, 62, 71, 72 },
          { 74, 75, 86, 87 } },
        { "eight notes on the white keys",
          setOf ({ 1, 3, 4, 6, 7, 9, 10 }),
          0,
          0,
          0,
          { 60, 72, 74, 59 },
          { 60, 70, 72, 58 } },
        { "twelve notes on all keys: the keys as they are",
          tonvale::everyPitch,
          0,
          2,
          0,
          { 0, 59, 60, 127 },
          { 0, 59, 60, 127 } },
        { "twelve notes on the white keys, octave down",
          tonvale::everyPitch,
          0,
          0,
          -1,
          { 60, 62, 74, 36 },
          { 48, 49, 56, 34 } },
        { "the root's own bit is always in", (tonvale::PitchSet) 0x004, 0, 0, 0, { 60, 62, 64 }, { 60, 62, 72 } },
        { "out of range plays nothing", tonvale::everyPitch, 0, 0, 3, { 127 }, { -1 } },
    };

    // No MIDI note is -1, so it can stand for a silent key. EXPECT lets the remaining keys and
    // cases run after a mismatch.
    for (const auto& c : cases)
        for (size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ (tonvale::mapKey (c.keys[i], customSettings (c.set, c.root, c.layout, c.octave)).value_or (-1),
                       c.notes[i])
                << c.what << ", key " << c.keys[i];
}

TEST (ScaleSets, TheIntervalSettingsHoldTheCustomSetAndDefaultToMinor)
{
    // Defaults are stated in two places, the struct's own initial values and the settings table.
    // This test holds them together.
    const tonvale::Settings defaults;
    tonvale::Settings fromTable;
    // withValue returns changed settings and leaves its argument alone, so each result is fed into
    // the next call.
    for (const auto setting : tonvale::allSettings)
        fromTable = tonvale::withValue (fromTable, setting, tonvale::infoFor (setting).defaultValue);

    EXPECT_EQ (fromTable, defaults);
    EXPECT_FALSE (defaults.custom);
    // Index 1 is Minor, {2, 3, 5, 7, 8, 10}, the set the edits below start from.
    EXPECT_EQ (defaults.customSet, tonvale::pitchSetOf (tonvale::scales()[1]));

    auto settings = tonvale::withValue (defaults, tonvale::Setting::custom, 1);
    EXPECT_EQ (settings.getPitchSet(), defaults.getPitchSet()) << "turning the custom scale on plays Minor first";
    // Adds the tritone and then takes out the 4th, which turns {2, 3, 5, 7, 8, 10} into {2, 3, 6,
    // 7, 8, 10}. One switch goes on and one off, so both directions are tried.
    settings = tonvale::withValue (settings, tonvale::intervalSetting (6), 1);
    settings = tonvale::withValue (settings, tonvale::intervalSetting (5), 0);
    EXPECT_EQ (settings.getPitchSet(), setOf ({ 2, 3, 6, 7, 8, 10 }));
    for (int semitones = 1; semitones <= 11; ++semitones)
    {
        // intervalSetting and semitonesOf must undo each other, or a switch would change a
        // different note from the one it names.
        EXPECT_EQ (tonvale::semitonesOf (tonvale::intervalSetting (semitones)), semitones);
        // Reading a setting gives its bit of the set: after the edits above, interval 5 reads 0
        // and interval 6 reads 1.
        EXPECT_EQ (tonvale::valueOf (settings, tonvale::intervalSetting (semitones)),
                   (settings.getPitchSet() >> semitones) & 1);
    }

    // The scale choice keeps its value while the custom set plays.
    settings = tonvale::withValue (settings, tonvale::Setting::scale, 4);
    EXPECT_EQ (settings.getPitchSet(), setOf ({ 2, 3, 6, 7, 8, 10 }));
    EXPECT_EQ (tonvale::withValue (settings, tonvale::Setting::custom, 0).getPitchSet(),
               tonvale::pitchSetOf (tonvale::scales()[4]));
}

// Checks each library entry by itself and against all the others, then checks the single list that
// joins the built-in scales and the library.
TEST (ScaleSets, TheLibraryHoldsDistinctScalesSpelledByTheirDegrees)
{
    // A lower bound, so adding scales does not break the test, while an empty library cannot pass
    // by giving the loop below nothing to check.
    EXPECT_GE (tonvale::scaleLibrary.size(), 30u);
    std::set<tonvale::PitchSet> seen;
    std::set<std::string> names;
    // Both sets start with the built-in scales, so a library entry that repeats one of their names
    // or note sets fails just like one that repeats another entry.
    for (const auto& scale : tonvale::scales())
    {
        seen.insert (tonvale::pitchSetOf (scale));
        names.insert (scale.name);
    }

    for (const auto& entry : tonvale::scaleLibrary)
    {
        const auto scale = tonvale::libraryScale (entry);
        // The parsed degrees run parallel to the scale's intervals: item i is the degree that
        // interval i is spelled by.
        const auto degrees = tonvale::parseDegrees (entry.degrees);
        // insert reports false in second when the value was already there, so one call both tests
        // and records.
        EXPECT_TRUE (seen.insert (tonvale::pitchSetOf (scale)).second) << entry.name << " holds another's notes";
        EXPECT_TRUE (names.insert (entry.name).second) << entry.name;
        EXPECT_EQ (scale.numNotes, tonvale::countNotes (tonvale::pitchSetOf (scale))) << entry.name;
        EXPECT_EQ (scale.intervals[0], 0) << entry.name;
        // Intervals must strictly rise, but two neighbours may share a degree number. Bebop
        // Dominant on C ends in Bb and B, 10 and 11 semitones up on the same letter. That is why
        // the second check allows equality.
        for (int i = 1; i < scale.numNotes; ++i)
        {
            EXPECT_LT (scale.intervals[(size_t) i - 1], scale.intervals[(size_t) i]) << entry.name;
            EXPECT_LE (degrees.items[(size_t) i - 1].number, degrees.items[(size_t) i].number) << entry.name;
        }

        // Named after itself, and found in the one list after the fourteen.
        const auto index = tonvale::namedScaleIndexFor (tonvale::pitchSetOf (scale));
        // This has to stop the test on failure, because the next lines read the index.
        ASSERT_TRUE (index.has_value()) << entry.name;
        EXPECT_GE (*index, 14);
        EXPECT_STREQ (tonvale::namedScale (*index).name, entry.name);
    }
    // Compared after the loop, when seen holds the notes of both groups. A scale counted twice or
    // left out of the single list would make the numbers differ.
    EXPECT_EQ (tonvale::numNamedScales, (int) seen.size());
    // The built-in scales must keep their places at the front of the single list, so one index
    // means the same scale in both.
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ (tonvale::namedScale (i).name, tonvale::scales()[(size_t) i].name);
}

TEST (ScaleSets, ACustomSetTakesTheNameOfTheScaleItEquals)
{
    struct Case
    {
        tonvale::PitchSet set;
        const char* name;
    };
    // Chromatic, with all twelve notes, has a name, while the root alone has none. The seven
    // intervals near the end are Dorian with a tritone added: one note more is enough to lose the
    // name.
    const Case cases[] {
        { setOf ({ 2, 3, 5, 7, 8, 10 }), "Minor" },
        { setOf ({ 2, 3, 5, 7, 9, 10 }), "Dorian" },
        { setOf ({ 2, 3, 6, 7, 9, 10 }), "Ukrainian Dorian" },
        { setOf ({ 2, 4, 6, 8, 10 }), "Whole Tone" },
        { setOf ({ 2, 3, 7, 8 }), "Hirajoshi" },
        { tonvale::everyPitch, "Chromatic" },
        { setOf ({ 2, 3, 5, 6, 7, 9, 10 }), "Custom" },
        { setOf ({}), "Custom" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (customSettings (c.set).getScale().name, c.name);

    // The set is Whole Tone, but custom is off, so the name comes from the default scale choice.
    tonvale::Settings notCustom;
    notCustom.customSet = setOf ({ 2, 4, 6, 8, 10 });
    EXPECT_STREQ (notCustom.getScale().name, "Minor") << "the set plays only when the custom scale is on";
}

// Each of the fourteen, entered as a set, is spelled exactly as 1.1.0 spelled it.
TEST (Spelling, TheFourteenAsSetsSpellAsIn110)
{
    // The two texts join into one path at compile time, so TONVALE_FIXTURES_DIR has to be a string
    // literal.
    std::ifstream file (TONVALE_FIXTURES_DIR "/spellings-1.1.0.txt");
    // Without this an unreadable file would give no rows and skip the loop.
    ASSERT_TRUE (file.is_open());
    int rows = 0;
    for (const auto& [line, name, root, names] : spellingRows (file))
    {
        // Stays null when no built-in scale has the row's name. The check after the search must
        // end the test then, since the pointer is read right after it.
        const tonvale::Scale* scale = nullptr;
        for (const auto& candidate : tonvale::scales())
            if (name == candidate.name)
                scale = &candidate;
        ASSERT_NE (scale, nullptr) << name;
        // The same notes are spelled in two ways: straight from the set, and through the Scale
        // that custom settings build from it. Both must give the fixture's names.
        EXPECT_EQ (joined (tonvale::spellSet (std::stoi (root), tonvale::pitchSetOf (*scale))), names)
            << name << " on root " << root;
        EXPECT_EQ (joined (tonvale::noteNames (
                       std::stoi (root), customSettings (tonvale::pitchSetOf (*scale), std::stoi (root)).getScale())),
                   names)
            << name << " on root " << root << " as a custom scale";
        ++rows;
    }
    // 14 scales times 12 roots. A fixture with missing rows would otherwise pass on those it still
    // has.
    EXPECT_EQ (rows, 168);
}

TEST (Spelling, LibraryScalesAndOtherSets)
{
    struct Case
    {
        int root;
        tonvale::PitchSet set;
        const char* names;
    };
    // Whole Tone on root 1 shows the choice of tonic. From Db the names are Db Eb F G A Cb, with 3
    // flats; from C# they would be C# D# E# F## G## B, with 7 sharps. The same count decides
    // outside the library: root 6 with {4, 7, 11} is Gb Bb Db F with 3 flats, against F# A# C# E#
    // with 4 sharps.
    const Case cases[] {
        // Library scales: each note on its degree's letter, the tonic's name
        // with the fewer sharps and flats.
        { 0, setOf ({ 2, 3, 7, 8 }), "C D Eb G Ab" },                   // Hirajoshi
        { 1, setOf ({ 2, 3, 7, 8 }), "C# D# E G# A" },                  // Hirajoshi
        { 0, setOf ({ 2, 4, 6, 8, 10 }), "C D E F# G# Bb" },            // Whole Tone
        { 1, setOf ({ 2, 4, 6, 8, 10 }), "Db Eb F G A Cb" },            // Whole Tone
        { 0, setOf ({ 1, 3, 4, 6, 8, 10 }), "C Db Eb Fb Gb Ab Bb" },    // Altered
        { 0, setOf ({ 1, 3, 4, 6, 7, 9, 10 }), "C Db D# E F# G A Bb" }, // Half-Whole Diminished
        { 2, setOf ({ 2, 3, 6, 7, 9, 10 }), "D E F G# A B C" },         // Ukrainian Dorian
        { 0, setOf ({ 2, 4, 5, 7, 9, 10, 11 }), "C D E F G A Bb B" },   // Bebop Dominant
        { 0, setOf ({ 1, 4, 5, 7, 8, 11 }), "C Db E F G Ab B" },        // Double Harmonic
        { 9, tonvale::everyPitch, "A Bb B C C# D D# E F F# G G#" },     // Chromatic
        // Any other set: each note by its interval above the root.
        { 0, setOf ({}), "C" },
        { 0, setOf ({ 6 }), "C F#" },      // no 4th: an augmented 4th
        { 0, setOf ({ 5, 6 }), "C F Gb" }, // beside the 4th: a diminished 5th
        { 5, setOf ({ 6 }), "F B" },
        { 3, setOf ({ 6 }), "Eb A" },
        { 1, setOf ({ 5, 6 }), "C# F# G" },                         // not Db Gb Abb, nor Db Gb G
        { 1, setOf ({ 1, 6 }), "C# D G" },                          // F## would be a double sharp
        { 3, setOf ({ 2, 4, 5, 6, 9, 10 }), "Eb F G Ab Bbb C Db" }, // one note per letter stays so
        { 0, setOf ({ 1 }), "C Db" },
        { 0, setOf ({ 1, 2 }), "C Db D" },
        { 0, setOf ({ 2, 4, 7, 9, 11 }), "C D E G A B" },
        { 2, setOf ({ 2, 3, 5, 7, 11 }), "D E F G A C#" },
        { 6, setOf ({ 4, 7, 11 }), "Gb Bb Db F" },
        { 0, setOf ({ 1, 2, 4, 5, 7, 9, 11 }), "C Db D E F G A B" },
        { 2, setOf ({ 1, 2, 3, 5, 7, 8, 10 }), "D Eb E F G A Bb C" },
        { 7, setOf ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), "G Ab A Bb B C Db D Eb E F" },
    };
    // A failure prints the set as a number, the sum of its bits: the root with the tritone is 1 +
    // 64 = 65.
    for (const auto& c : cases)
        EXPECT_EQ (joined (tonvale::spellSet (c.root, c.set)), c.names) << "root " << c.root << " set " << c.set;
}

// Sets that force a note per letter read wrong; by interval they read as
// musicians write them.
TEST (Spelling, SetsWithTwinsSpellAsMusiciansWriteThem)
{
    struct Case
    {
        int root;
        tonvale::PitchSet set;
        // Used only in the failure message, to show the spelling that must not come back.
        const char* before;
        const char* names;
    };
    // In the second case 3 and 4 semitones above F both belong to the third letter, so they read
    // Ab and A. Giving each its own letter would push the 3 down to G#.
    const Case cases[] {
        { 0, setOf ({ 3, 4, 5, 6, 7, 10 }), "C D# E F Gb Abb Bb", "C Eb E F Gb G Bb" },
        { 5, setOf ({ 3, 4, 7, 10 }), "F G# A C D#", "F Ab A C Eb" },
        { 4, setOf ({ 3, 4, 7, 10 }), "E G Ab B D", "E G G# B D" },
        { 2, setOf ({ 2, 3, 4, 7, 10 }), "D E F Gb A C", "D E F F# A C" },
        { 9, setOf ({ 1, 2, 3, 5, 7, 8, 10 }), "A A# B C D E F G", "A Bb B C D E F G" },
        { 2, setOf ({ 2, 3, 6, 7, 9, 10, 11 }), "D E F Ab A B C Db", "D E F G# A B C C#" },
    };
    for (const auto& c : cases)
    {
        // A set with a name would be spelled by its degrees and not by its intervals, so it would
        // prove nothing here. If the library ever gains one of these sets, its case has to go.
        ASSERT_FALSE (tonvale::namedScaleFor (c.set).has_value()) << c.names;
        EXPECT_EQ (joined (tonvale::spellSet (c.root, c.set)), c.names) << "not " << c.before;
        EXPECT_EQ (joined (tonvale::noteNames (c.root, customSettings (c.set, c.root).getScale())), c.names);
    }
}

// The library keeps the spellings it had before sets were spelled by interval.
TEST (Spelling, TheLibrarySpellsAsBefore)
{
    std::ifstream file (TONVALE_FIXTURES_DIR "/library-spellings-before-1.2.0.txt");
    ASSERT_TRUE (file.is_open());
    std::set<std::string> seen;
    for (const auto& [line, name, root, names] : spellingRows (file))
    {
        // The lambda makes its own reference to name because C++17 does not let a structured
        // binding be captured directly.
        const auto entry = std::find_if (tonvale::scaleLibrary.begin(),
                                         tonvale::scaleLibrary.end(),
                                         [&name = name] (const auto& e) { return name == e.name; });
        // Must end the test when the name is unknown, since the entry is read next.
        ASSERT_NE (entry, tonvale::scaleLibrary.end()) << name;
        const auto scale = tonvale::libraryScale (*entry);
        EXPECT_EQ (joined (tonvale::noteNames (std::stoi (root), scale)), names) << name << " on root " << root;
        EXPECT_EQ (joined (tonvale::spellSet (std::stoi (root), tonvale::pitchSetOf (scale))), names)
            << name << " on root " << root << " as a custom set";
        // Whole lines go into a set, so a row that appears twice counts once and cannot hide a
        // missing one.
        seen.insert (line);
    }
    // Each library scale needs a row for each of the 12 roots, so a new scale needs twelve new
    // rows in the fixture.
    EXPECT_EQ (seen.size(), tonvale::scaleLibrary.size() * 12);
}

// The Notes row names a note that is off by the interval it would add, above
// the root as the heading writes it.
TEST (Spelling, ANoteOffIsNamedByTheIntervalItWouldAdd)
{
    const auto hirajoshi = setOf ({ 2, 3, 7, 8 });
    const auto minor = tonvale::pitchSetOf (tonvale::scales()[1]);
    // The set already holds F, 3 semitones above D, yet the note at 4 is still F#: both belong to
    // the third letter.
    EXPECT_EQ (tonvale::spellAddedNote (2, "D", hirajoshi, 4), "F#");
    EXPECT_EQ (tonvale::spellAddedNote (2, "D", hirajoshi, 9), "B");
    EXPECT_EQ (tonvale::spellAddedNote (9, "A", minor, 1), "Bb");
    // The same key gets two names. Eleven semitones belong to the seventh letter, which is C
    // counted from Db but B counted from C#, so pitch 0 is C in one case and B# in the other.
    EXPECT_EQ (tonvale::spellAddedNote (1, "Db", tonvale::rootOnly, 11), "C");
    EXPECT_EQ (tonvale::spellAddedNote (1, "C#", tonvale::rootOnly, 11), "B#");

    // Every interval but the tritone keeps its name whatever else the set holds.
    for (int root = 0; root < 12; ++root)
        for (const auto& rootName : { tonvale::pitchName (root, false), tonvale::pitchName (root, true) })
            for (int semitones = 1; semitones < 12; ++semitones)
            {
                // The name beside the bare root is the reference that the larger sets are compared
                // with below.
                const auto alone = tonvale::spellAddedNote (root, rootName, tonvale::rootOnly, semitones);
                // Checked for the tritone as well, before it is skipped. The remainder wraps sums
                // past the octave: root 11 plus 11 semitones is 22, pitch 10.
                EXPECT_EQ (pitchOf (alone), (root + semitones) % 12);
                // The tritone's name depends on whether the set holds the 4th: above C it is F#
                // without F and Gb beside it.
                if (semitones == 6)
                    continue;
                // Steps of 7 try 293 of the 2048 sets, enough to have each interval both in and
                // out while keeping the loops short. The shift leaves bit 0 for the root, which is
                // put in separately.
                for (int bits = 0; bits < 2048; bits += 7)
                    ASSERT_EQ (
                        tonvale::spellAddedNote (root, rootName, (tonvale::PitchSet) (1 | (bits << 1)), semitones),
                        alone)
                        << rootName << " + " << semitones << " beside " << bits;
            }
}

// Every set of every size on every root: one name a note, sounding that note,
// with at most two sharps or flats; a set that equals no named scale has its
// 4th and 5th on the 4th and 5th letters and every other note on its
// interval's letter (the tritone on the 4th's or the 5th's).
TEST (Spelling, EverySetOnEveryRootNamesEachNoteByItsInterval)
{
    // Indexed by semitones, this gives how many letters a note lies above the root's: 8 semitones
    // give 5, so above C the letter is A and the name Ab. The tritone has no single answer, so its
    // -1 must never be compared with.
    constexpr int letterOfStep[12] { 0, 1, 1, 2, 2, 3, -1, 4, 5, 5, 6, 6 };
    for (int root = 0; root < 12; ++root)
        for (int bits = 0; bits < 2048; ++bits)
        {
            // Eleven free bits above the fixed root bit give all 2048 sets, which makes 24576
            // spellings over the 12 roots.
            const auto set = (tonvale::PitchSet) (1 | (bits << 1));
            const auto scale = tonvale::scaleOfSet (set);
            const auto names = tonvale::spellSet (root, set);
            // Has to hold before the loops below, which use the scale's note count to index the
            // names.
            ASSERT_EQ ((int) names.size(), scale.numNotes) << set;
            const auto trace = std::to_string (root) + " " + std::to_string (set) + ": " + joined (names);

            for (int i = 0; i < scale.numNotes; ++i)
            {
                const auto& name = names[(size_t) i];
                ASSERT_EQ (pitchOf (name), (root + scale.intervals[(size_t) i]) % 12) << trace;
                ASSERT_LE (accidentalsOf (name), 2) << trace;
            }
            // A named set is spelled by its degrees, which may differ from the interval's letter:
            // Half-Whole Diminished on C has D# at 3 semitones, where the table expects the third
            // letter. Such sets are checked only for pitch and accidentals.
            if (tonvale::namedScaleFor (set))
                continue;

            // Counts letters upward and wraps after G: from G to C is 3 - 7 + 7 = 3. Adding 7
            // first keeps the remainder from going negative.
            const auto lettersUp = [&names] (size_t i) { return (names[i][0] - names[0][0] + 7) % 7; };
            std::set<int> letters;
            for (int i = 1; i < scale.numNotes; ++i)
            {
                const int semitones = scale.intervals[(size_t) i];
                const int step = lettersUp ((size_t) i);
                letters.insert (step);
                // Either letter is accepted here; the count of letters after the loop narrows the
                // choice where one note per letter is possible.
                if (semitones == 6)
                    EXPECT_TRUE (step == 3 || step == 4) << trace;
                else
                    EXPECT_EQ (step, letterOfStep[semitones]) << trace;
            }
            // A set with one interval to a letter keeps one note per letter.
            std::set<int> intervalLetters;
            // Works out the letters from the intervals alone, without looking at the spelling. Bit
            // 5 is the 4th: when it is present the tritone moves to the fifth letter, otherwise it
            // takes the fourth.
            for (int i = 1; i < scale.numNotes; ++i)
            {
                const int semitones = scale.intervals[(size_t) i];
                intervalLetters.insert (semitones != 6 ? letterOfStep[semitones] : ((set >> 5) & 1) != 0 ? 4 : 3);
            }
            // {2, 4, 5, 6, 9, 10} has six intervals on six letters, so the spelling must use six
            // as well. A set with both 3 and 4 has two notes on one letter and is exempt.
            if ((int) intervalLetters.size() == scale.numNotes - 1 && intervalLetters.count (0) == 0)
                EXPECT_EQ ((int) letters.size(), scale.numNotes - 1) << trace;
        }
}
