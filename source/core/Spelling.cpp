// SPDX-License-Identifier: GPL-3.0-or-later

#include "Spelling.h"

#include "ScaleLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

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

// Rule 2: letters in order from the tonic's, one a note, at most two
// accidentals each; the best of every such choice, or none.
std::optional<std::vector<std::string>> spellByLetters (int root, const std::vector<int>& intervals, bool flats)
{
    const int count = static_cast<int> (intervals.size());
    if (count == 0 || count > 7)
        return std::nullopt;

    std::optional<Spelling> best;
    for (const bool tonicFlat : { flats, ! flats })
    {
        const int first = tonicLetter (root, tonicFlat);
        // Every way of choosing count - 1 of the six letters after the tonic's, in order.
        for (int chosen = 0; chosen < 64; ++chosen)
        {
            if (countNotes (static_cast<PitchSet> (chosen)) != count - 1)
                continue;

            Spelling candidate;
            candidate.letterOf.push_back (first);
            for (int step = 1; step < 7; ++step)
                if ((chosen >> (step - 1)) & 1)
                    candidate.letterOf.push_back ((first + step) % 7);

            bool playable = true;
            for (int i = 0; i < count && playable; ++i)
            {
                const int accidental = accidentalFor (root + intervals[static_cast<std::size_t> (i)],
                                                      candidate.letterOf[static_cast<std::size_t> (i)]);
                playable = std::abs (accidental) <= 2;
                score (candidate, accidental, flats);
            }
            if (playable && (! best || candidate.betterThan (*best)))
                best = candidate;
        }
    }
    if (! best)
        return std::nullopt;
    return names (root, intervals, best->letterOf);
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

    const auto intervals = intervalsOf (scaleOfSet (set));
    const bool flats = signatureUsesFlats (root, set);
    if (auto byLetters = spellByLetters (root, intervals, flats))
        return std::move (*byLetters);

    std::vector<std::string> result;
    for (const int interval : intervals)
        result.push_back (pitchName (root + interval, flats));
    return result;
}

} // namespace tonvale
