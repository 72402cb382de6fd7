// SPDX-License-Identifier: GPL-3.0-or-later

#include "Spelling.h"

#include "ScaleLibrary.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace tonvale
{
namespace
{

constexpr const char* letters = "CDEFGAB";
constexpr int letterPitch[] { 0, 2, 4, 5, 7, 9, 11 };

bool flatMajorKey (int tonic) noexcept
{
    const int key = floorMod (tonic, 12);
    return key == 1 || key == 3 || key == 5 || key == 8 || key == 10;
}

// Whether a set on this root is written with flats by its key signature.
bool signatureUsesFlats (int root, PitchSet set) noexcept
{
    const bool minorThird = (set >> 3) & 1;
    const bool majorThird = (set >> 4) & 1;
    return flatMajorKey (minorThird && ! majorThird ? root + 3 : root);
}

// Sharps (positive) or flats (negative) that the letter needs to sound the pitch.
int accidentalFor (int pitch, int letter) noexcept
{
    const int d = pitch - letterPitch[letter];
    return d - 12 * floorDiv (d + 6, 12);
}

std::string nameOf (int letter, int accidental)
{
    std::string name (1, letters[letter]);
    name.append (static_cast<std::size_t> (std::abs (accidental)), accidental > 0 ? '#' : 'b');
    return name;
}

// The letters a root may be spelled on: its name with sharps and with flats.
int tonicLetter (int root, bool flats) noexcept
{
    const auto name = pitchName (root, flats);
    return static_cast<int> (std::string (letters).find (name[0]));
}

// A candidate spelling: each note's letter, and how far it is from good.
struct Spelling
{
    std::vector<int> letterOf;
    int accidentals = 0;
    int doubles = 0;
    int sharps = 0;
    int flats = 0;
    int againstSignature = 0;
    // Notes beyond the first on a letter: twins such as F and F# above D.
    int sharedLetters = 0;

    // Sharps and flats mixed in one spelling read badly.
    int mixed() const noexcept { return std::min (sharps, flats); }

    bool betterThan (const Spelling& other) const noexcept
    {
        if (accidentals != other.accidentals)
            return accidentals < other.accidentals;
        if (doubles != other.doubles)
            return doubles < other.doubles;
        if (mixed() != other.mixed())
            return mixed() < other.mixed();
        return againstSignature < other.againstSignature;
    }
};

void score (Spelling& spelling, int accidental, bool signatureFlats) noexcept
{
    spelling.accidentals += std::abs (accidental);
    spelling.doubles += std::abs (accidental) >= 2 ? 1 : 0;
    spelling.sharps += accidental > 0 ? 1 : 0;
    spelling.flats += accidental < 0 ? 1 : 0;
    spelling.againstSignature += (signatureFlats ? accidental > 0 : accidental < 0) ? 1 : 0;
}

std::vector<std::string> names (int root, const std::vector<int>& intervals, const std::vector<int>& letterOf)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < intervals.size(); ++i)
        result.push_back (nameOf (letterOf[i], accidentalFor (root + intervals[i], letterOf[i])));
    return result;
}

std::vector<int> intervalsOf (const Scale& scale)
{
    return { scale.intervals.begin(), scale.intervals.begin() + std::clamp (scale.numNotes, 0, 12) };
}

// A library scale: each note on the letter of its degree, counted from the tonic's.
std::vector<std::string> spellByDegrees (int root, const Scale& scale)
{
    const auto degrees = parseDegrees (scale.degrees);
    const auto intervals = intervalsOf (scale);
    const bool flats = signatureUsesFlats (root, pitchSetOf (scale));

    std::optional<Spelling> best;
    for (const bool tonicFlat : { flats, ! flats })
    {
        Spelling candidate;
        const int first = tonicLetter (root, tonicFlat);
        for (int i = 0; i < degrees.count && i < static_cast<int> (intervals.size()); ++i)
        {
            const int letter = (first + degrees.items[static_cast<std::size_t> (i)].number - 1) % 7;
            candidate.letterOf.push_back (letter);
            score (candidate, accidentalFor (root + intervals[static_cast<std::size_t> (i)], letter), flats);
        }
        if (! best || candidate.betterThan (*best))
            best = candidate;
    }
    return names (root, intervals, best->letterOf);
}

// The letter steps above the root's letter that each interval takes: the
// 2nds, 3rds, 6ths and 7ths their own letter, minor and major alike, the 4th
// and 5th theirs; the tritone (6) is placed by tritoneStep.
constexpr int intervalStep[12] { 0, 1, 1, 2, 2, 3, -1, 4, 5, 5, 6, 6 };

// The tritone is a diminished 5th beside a perfect 4th and an augmented 4th
// otherwise; where that needs a double sharp or flat it takes the other
// letter, unless the other letter would then hold two notes of a set that
// has one note per letter.
int tritoneStep (int root, PitchSet set, int first, bool oneNotePerLetter) noexcept
{
    const bool hasFourth = ((set >> 5) & 1) != 0;
    const bool hasFifth = ((set >> 7) & 1) != 0;
    const int step = hasFourth ? 4 : 3;
    if (std::abs (accidentalFor (root + 6, (first + step) % 7)) < 2)
        return step;
    const bool otherTaken = hasFourth || hasFifth;
    return oneNotePerLetter && otherTaken ? step : 7 - step;
}

// Each note of the set on the letter of its interval above a root written on
// the letter first, scored against the root's key signature.
Spelling spellOnLetter (int root, PitchSet set, int first, bool signatureFlats)
{
    const auto has = [set] (int semitones) { return ((set >> semitones) & 1) != 0; };

    // One note per letter before the tritone is placed: no minor and major
    // twins, and no diminished 5th beside a perfect 5th.
    bool oneNotePerLetter = ! (has (6) && has (5) && has (7));
    for (const int minor : { 1, 3, 8, 10 })
        oneNotePerLetter = oneNotePerLetter && ! (has (minor) && has (minor + 1));

    Spelling spelling;
    for (int semitones = 0; semitones < 12; ++semitones)
    {
        if (! has (semitones))
            continue;
        const int step = semitones == 6 ? tritoneStep (root, set, first, oneNotePerLetter) : intervalStep[semitones];
        const int letter = (first + step) % 7;
        spelling.letterOf.push_back (letter);
        score (spelling, accidentalFor (root + semitones, letter), signatureFlats);
    }

    std::array<int, 7> onLetter {};
    for (const int letter : spelling.letterOf)
        spelling.sharedLetters += onLetter[static_cast<std::size_t> (letter)]++ > 0 ? 1 : 0;
    return spelling;
}

// A set that equals no named scale: each note on the letter of its interval,
// the root on whichever of its names reads best.
Spelling spellByIntervals (int root, PitchSet set)
{
    const bool flats = signatureUsesFlats (root, set);
    auto best = spellOnLetter (root, set, tonicLetter (root, flats), flats);
    const auto other = spellOnLetter (root, set, tonicLetter (root, ! flats), flats);
    const auto cost = [] (const Spelling& s) { return std::tuple (s.accidentals, s.doubles, s.sharedLetters); };
    return cost (other) < cost (best) ? other : best;
}

// The fourteen: seven notes use every letter once, in order from the tonic;
// the shorter scales take their names from the sharp or flat table of the
// parent major key.
std::vector<std::string> spellBySignature (int root, const Scale& scale)
{
    const bool flats = flatMajorKey (root - scale.parentMajorOffset);

    std::vector<std::string> result;
    if (scale.numNotes == 7)
    {
        const int first = tonicLetter (root, flats);
        for (int i = 0; i < 7; ++i)
        {
            const int letter = (first + i) % 7;
            result.push_back (
                nameOf (letter, accidentalFor (root + scale.intervals[static_cast<std::size_t> (i)], letter)));
        }
    }
    else
    {
        for (int i = 0; i < scale.numNotes; ++i)
            result.push_back (pitchName (root + scale.intervals[static_cast<std::size_t> (i)], flats));
    }
    return result;
}

} // namespace

std::vector<std::string> noteNames (int root, const Scale& scale)
{
    if (scale.numNotes <= 0)
        return {};
    if (scale.degrees != nullptr)
        return spellByDegrees (root, scale);
    if (scale.parentMajorOffset >= 0)
        return spellBySignature (root, scale);
    return spellSet (root, pitchSetOf (scale));
}

std::vector<std::string> spellSet (int root, PitchSet set)
{
    set = static_cast<PitchSet> ((set | rootOnly) & everyPitch);
    if (const auto named = namedScaleFor (set))
        return noteNames (root, *named);
    return names (root, intervalsOf (scaleOfSet (set)), spellByIntervals (root, set).letterOf);
}

std::string spellAddedNote (int root, const std::string& rootName, PitchSet set, int semitones)
{
    semitones = floorMod (semitones, 12);
    set = static_cast<PitchSet> ((set | rootOnly | (1u << semitones)) & everyPitch);
    const auto position = std::string (letters).find (rootName.empty() ? '?' : rootName[0]);
    const int first = position == std::string::npos ? tonicLetter (root, false) : static_cast<int> (position);

    const auto spelling = spellOnLetter (root, set, first, signatureUsesFlats (root, set));
    int index = 0;
    for (int below = 0; below < semitones; ++below)
        index += (set >> below) & 1;
    const int letter = spelling.letterOf[static_cast<std::size_t> (index)];
    return nameOf (letter, accidentalFor (root + semitones, letter));
}

} // namespace tonvale
