// SPDX-License-Identifier: GPL-3.0-or-later

#include "MusicModel.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Names = std::vector<std::string>;

// Tests how notes are spelled and how those spellings are turned into words for speech. Tables of
// literal cases cover chosen keys, while two sweeps run every catalogue scale on all twelve roots
// and check general rules. The sweeps avoid repeating the code under test: one converts each name
// back to a pitch with pitchOfName, the other rebuilds the spelling from the spoken words. The
// spoken tests feed the output of noteNames into the speech functions, so a spelling error can
// show up there too.
const tonvale::Scale& scaleNamed (const std::string& name)
{
    for (const auto& scale : tonvale::scales())
        if (name == scale.name)
            return scale;
    throw std::invalid_argument ("no scale " + name);
}

TEST (NoteNames, SpelledAsAMusicianWritesThem)
{
    struct Case
    {
        int root;
        const char* scale;
        Names names;
    };

    // Seven-note scales give each degree the next letter, even where that needs an unusual sign.
    // F# Major ends on E# because its seventh note is (6 + 11) mod 12 = 5, and the letter after D
    // is E. In G# Harmonic Minor the seventh is pitch 7, written F## as F is the letter due. Blues
    // has six notes and may use a letter twice, as with Gb and G.
    const Case cases[] {
        { 0, "Major", { "C", "D", "E", "F", "G", "A", "B" } },
        { 2, "Major", { "D", "E", "F#", "G", "A", "B", "C#" } },
        { 6, "Major", { "F#", "G#", "A#", "B", "C#", "D#", "E#" } },
        { 5, "Major", { "F", "G", "A", "Bb", "C", "D", "E" } },
        { 10, "Minor", { "Bb", "C", "Db", "Eb", "F", "Gb", "Ab" } },
        { 6, "Lydian", { "Gb", "Ab", "Bb", "C", "Db", "Eb", "F" } },
        { 5, "Locrian", { "F", "Gb", "Ab", "Bb", "Cb", "Db", "Eb" } },
        { 8, "Harmonic Minor", { "G#", "A#", "B", "C#", "D#", "E", "F##" } },
        { 3, "Hungarian Minor", { "D#", "E#", "F#", "G##", "A#", "B", "C##" } },
        { 0, "Minor Pentatonic", { "C", "Eb", "F", "G", "Bb" } },
        { 0, "Blues", { "C", "Eb", "F", "Gb", "G", "Bb" } },
        { 1, "Blues", { "C#", "E", "F#", "G", "G#", "B" } },
        { 1, "Major", { "Db", "Eb", "F", "Gb", "Ab", "Bb", "C" } },
        { 0, "Minor", { "C", "D", "Eb", "F", "G", "Ab", "Bb" } },
        // A root outside 0 to 11 is reduced like a pitch.
        { 12, "Major", { "C", "D", "E", "F", "G", "A", "B" } },
        { -1, "Major", { "B", "C#", "D#", "E", "F#", "G#", "A#" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tonvale::noteNames (c.root, scaleNamed (c.scale)), c.names) << c.root << " " << c.scale;
}

// The flag chooses flats over sharps for black keys. Pitches are reduced with a floor remainder,
// so -14 becomes 10 and reads Bb.
TEST (NoteNames, PitchNamesWrapBothWays)
{
    EXPECT_EQ (tonvale::pitchName (-1, false), "B");
    EXPECT_EQ (tonvale::pitchName (13, false), "C#");
    EXPECT_EQ (tonvale::pitchName (13, true), "Db");
    EXPECT_EQ (tonvale::pitchName (10, true), "Bb");
    EXPECT_EQ (tonvale::pitchName (-14, true), "Bb");
}

// With a count of zero the result must be an empty list, even though the root itself has a name.
TEST (NoteNames, AScaleWithoutNotesHasNoNames)
{
    const tonvale::Scale empty { "Empty", "EMPTY", 0, {}, 0 };
    EXPECT_TRUE (tonvale::noteNames (3, empty).empty());
}

// Independent of how the names are made: a letter's natural pitch plus its
// sharps minus its flats.
int pitchOfName (const std::string& name)
{
    // Both tables share one index: the position of a letter here selects its pitch in naturals. A
    // name must therefore start with one of these seven letters.
    static const std::string letters = "CDEFGAB";
    static const int naturals[] { 0, 2, 4, 5, 7, 9, 11 };
    int pitch = naturals[letters.find (name.at (0))];
    for (size_t i = 1; i < name.size(); ++i)
        pitch += name[i] == '#' ? 1 : -1;
    // Left unreduced, so Cb gives -1 and B# gives 12; callers must take it modulo 12 before
    // comparing.
    return pitch;
}

TEST (NoteNames, EverySevenNoteScaleUsesEachLetterOnceInOrder)
{
    for (const auto& scale : tonvale::scales())
    {
        for (int root = 0; root < 12; ++root)
        {
            // Adds the scale and root to any failure below, which would otherwise show only the
            // note name.
            SCOPED_TRACE (std::string (scale.name) + " on root " + std::to_string (root));
            const auto names = tonvale::noteNames (root, scale);
            // Fatal, because the loop uses positions in names to index the scale's intervals.
            ASSERT_EQ ((int) names.size(), scale.numNotes);

            for (size_t degree = 0; degree < names.size(); ++degree)
            {
                const auto& name = names[degree];
                const auto accidentals = name.substr (1);
                // Signs must be all sharps or all flats. A natural passes as well, since searching
                // an empty string finds nothing. A mixture would fail both halves, and pitchOfName
                // could not tell it from a plainer spelling, as its signs cancel out.
                EXPECT_TRUE (accidentals.find_first_not_of ('#') == std::string::npos
                             || accidentals.find_first_not_of ('b') == std::string::npos)
                    << name;
                EXPECT_EQ (tonvale::floorMod (pitchOfName (name), 12),
                           tonvale::floorMod (root + scale.intervals[degree], 12))
                    << name;

                // Scales of five or six notes skip or repeat letters, so only seven-note scales
                // can be held to this. Counting starts at the tonic's letter: in D Major it is
                // index 1, so degree 6 is (1 + 6) % 7 = 0, the letter C.
                if (scale.numNotes == 7)
                {
                    const std::string letters = "CDEFGAB";
                    const auto first = letters.find (names[0][0]);
                    EXPECT_EQ (name[0], letters[(first + degree) % 7]) << name;
                }
            }
        }
    }
}

TEST (SpokenNames, SpelledNamesBecomeWords)
{
    struct Case
    {
        const char* spelled;
        const char* words;
        const char* withOctave4;
    };

    // The octave joins a bare letter directly but follows a space after a word, giving C4 but C
    // sharp 4. An empty name yields just the octave.
    const Case cases[] {
        { "C", "C", "C4" },
        { "C#", "C sharp", "C sharp 4" },
        { "Eb", "E flat", "E flat 4" },
        { "E#", "E sharp", "E sharp 4" },
        { "Cb", "C flat", "C flat 4" },
        { "F##", "F double sharp", "F double sharp 4" },
        { "Bbb", "B double flat", "B double flat 4" },
        { "G###", "G triple sharp", "G triple sharp 4" },
        { "", "", "4" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tonvale::spokenName (c.spelled), c.words) << c.spelled;
        EXPECT_EQ (tonvale::spokenName (c.spelled, 4), c.withOctave4) << c.spelled;
    }
    EXPECT_EQ (tonvale::spokenName ("A", -1), "A-1");
    EXPECT_EQ (tonvale::spokenName ("Bb", 10), "B flat 10");
}

TEST (SpokenNames, TheLetterDecidesTheOctave)
{
    struct Case
    {
        int note;
        const char* spelled;
        int octave;
    };

    // The octave belongs to the letter before its signs are applied. Note 60 written B# is a
    // raised 59, so it counts as octave 3, while 59 written Cb is a lowered 60 and counts as
    // octave 4. At the bottom, 12 as B# still belongs to octave -1.
    const Case cases[] {
        { 60, "C", 4 },  { 59, "B", 3 },   { 60, "B#", 3 },  { 59, "Cb", 4 },  { 63, "Eb", 4 },
        { 65, "E#", 4 }, { 77, "E#", 5 },  { 62, "C##", 4 }, { 69, "Bbb", 4 }, { 0, "C", -1 },
        { 11, "B", -1 }, { 12, "B#", -1 }, { 127, "G", 9 },  { 120, "B#", 8 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tonvale::spelledOctave (c.note, c.spelled), c.octave) << c.note << " " << c.spelled;
}

// What a screen reader says for the heading, the key alone and the advice.
TEST (SpokenNames, HeadingKeyAndHintInWords)
{
    struct Case
    {
        // An index into the catalogue, so these cases depend on the order of its scales.
        int root, scale;
        tonvale::Layout layout;
        const char* key;
        const char* heading;
        const char* hint;
    };

    using tonvale::Layout;
    const Case cases[] {
        { 0,
          1,
          Layout::whiteKeys,
          "C Minor",
          "C Minor: C, D, E flat, F, G, A flat, B flat",
          "Octaves line up with the keys" },
        { 2, 2, Layout::blackKeys, "D Dorian", "D Dorian: D, E, F, G, A, B, C", "7 notes: try the white keys" },
        { 8,
          7,
          Layout::allKeys,
          "G sharp Harmonic Minor",
          "G sharp Harmonic Minor: G sharp, A sharp, B, C sharp, D sharp, E, F double sharp",
          "Every key plays the next note" },
        { 0,
          11,
          Layout::whiteKeys,
          "C Blues",
          "C Blues: C, E flat, F, G flat, G, B flat",
          "6 notes: octaves shift across the keys" },
        { 3,
          10,
          Layout::whiteKeys,
          "D sharp Minor Pentatonic",
          "D sharp Minor Pentatonic: D sharp, F sharp, G sharp, A sharp, C sharp",
          "5 notes: try the black keys" },
        { 1,
          9,
          Layout::blackKeys,
          "D flat Major Pentatonic",
          "D flat Major Pentatonic: D flat, E flat, F, A flat, B flat",
          "Octaves line up with the keys" },
    };

    for (const auto& c : cases)
    {
        const auto& scale = tonvale::scales()[(size_t) c.scale];
        const auto names = tonvale::noteNames (c.root, scale);
        // The spoken key gets no root number, only the names, so its tonic is spelled exactly as
        // in the heading's list of notes.
        EXPECT_EQ (tonvale::spokenKey (names, scale), c.key);
        EXPECT_EQ (tonvale::spokenHeading (names, scale), c.heading);
        EXPECT_EQ (tonvale::spokenHint (c.layout, scale.numNotes), c.hint) << c.key;
    }
}

// Every name the spelling can make reads back, word by word, as that name.
TEST (SpokenNames, EveryNameOfEveryScaleReadsBackAsItsSpelling)
{
    const std::map<std::string, std::string> signs { { "sharp", "#" }, { "flat", "b" } };
    const std::map<std::string, int> multiples { { "double", 2 }, { "triple", 3 } };

    for (const auto& scale : tonvale::scales())
    {
        for (int root = 0; root < 12; ++root)
        {
            for (const auto& name : tonvale::noteNames (root, scale))
            {
                const auto words = tonvale::spokenName (name);
                std::istringstream stream (words);
                std::string letter, first, second;
                // Words that are missing leave their strings empty, and that is how the three
                // shapes are told apart: a letter alone, letter and sign, or letter, multiple and
                // sign.
                stream >> letter >> first >> second;

                std::string back = letter;
                // With a third word, the second is a multiple: F double sharp appends # twice and
                // gives F##. Without one, the second word is the sign itself. Using at() makes an
                // unknown word throw instead of being silently skipped.
                if (! second.empty())
                    for (int i = 0; i < multiples.at (first); ++i)
                        back += signs.at (second);
                else if (! first.empty())
                    back += signs.at (first);

                EXPECT_EQ (back, name) << words;
            }
        }
    }
}

} // namespace
