// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The musical core shared by the processor and the editor: the scale
// catalogue, the three key layouts, the arithmetic that turns a played key
// into the note it sounds, and the spelling of note names. Both sides call
// the same functions, so the window always shows what is heard.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonvale
{

struct Scale
{
    const char* name;
    const char* shortName;
    int numNotes;
    // Semitones above the root, upwards; only the first numNotes count.
    std::array<int, 12> intervals;
    // Semitones from the tonic of the major key whose signature spells this
    // scale up to the scale's own root; negative for a scale spelled by its
    // degrees or by the rule for any set (Spelling.h).
    int parentMajorOffset;
    // The notes as degrees of the major scale ("1 b2 3 #4"), for a scale of
    // the library, which spells each note on its degree's letter.
    const char* degrees = nullptr;
};

// A set of notes counted from the root: bit n is the note n semitones above
// it. Bit 0, the root, is always in a scale's set.
using PitchSet = std::uint16_t;

constexpr PitchSet rootOnly = 1;
constexpr PitchSet everyPitch = 0xFFF;

constexpr PitchSet pitchSetOf (const Scale& scale) noexcept
{
    PitchSet set = rootOnly;
    for (int i = 0; i < scale.numNotes && i < 12; ++i)
        set = static_cast<PitchSet> (set | (1u << (scale.intervals[static_cast<std::size_t> (i)] % 12)));
    return set;
}

constexpr int countNotes (PitchSet set) noexcept
{
    int count = 0;
    for (int pc = 0; pc < 12; ++pc)
        count += (set >> pc) & 1;
    return count;
}

// The scale that a set plays: its notes upwards from the root, which is
// always one of them. Named as a scale the set equals only by namedScaleFor.
constexpr Scale scaleOfSet (PitchSet set) noexcept
{
    Scale scale { "Custom", "CUSTOM", 0, {}, -1 };
    set = static_cast<PitchSet> ((set | rootOnly) & everyPitch);
    for (int pc = 0; pc < 12; ++pc)
        if ((set >> pc) & 1)
            scale.intervals[static_cast<std::size_t> (scale.numNotes++)] = pc;
    return scale;
}

// The position in this list is the "scale" choice index that hosts and saved
// projects store, so the order never changes.
inline const std::vector<Scale>& scales()
{
    static const std::vector<Scale> catalogue {
        { "Major", "MAJOR", 7, { 0, 2, 4, 5, 7, 9, 11 }, 0 },
        { "Minor", "MINOR", 7, { 0, 2, 3, 5, 7, 8, 10 }, 9 },
        { "Dorian", "DORIAN", 7, { 0, 2, 3, 5, 7, 9, 10 }, 2 },
        { "Phrygian", "PHRYGIAN", 7, { 0, 1, 3, 5, 7, 8, 10 }, 4 },
        { "Lydian", "LYDIAN", 7, { 0, 2, 4, 6, 7, 9, 11 }, 5 },
        { "Mixolydian", "MIXOLYDIAN", 7, { 0, 2, 4, 5, 7, 9, 10 }, 7 },
        { "Locrian", "LOCRIAN", 7, { 0, 1, 3, 5, 6, 8, 10 }, 11 },
        { "Harmonic Minor", "HARMONIC", 7, { 0, 2, 3, 5, 7, 8, 11 }, 9 },
        { "Melodic Minor", "MELODIC", 7, { 0, 2, 3, 5, 7, 9, 11 }, 9 },
        { "Major Pentatonic", "MAJ PENTA", 5, { 0, 2, 4, 7, 9, 0, 0 }, 0 },
        { "Minor Pentatonic", "MIN PENTA", 5, { 0, 3, 5, 7, 10, 0, 0 }, 9 },
        { "Blues", "BLUES", 6, { 0, 3, 5, 6, 7, 10, 0 }, 9 },
        { "Phrygian Dominant", "PHRYG DOM", 7, { 0, 1, 4, 5, 7, 8, 10 }, 4 },
        { "Hungarian Minor", "HUNGARIAN", 7, { 0, 2, 3, 6, 7, 8, 11 }, 9 },
    };
    return catalogue;
}

// Values equal the "layout" choice index.
enum class Layout
{
    whiteKeys = 0,
    blackKeys = 1,
    allKeys = 2
};

// A choice index out of range is clamped to the nearest layout.
constexpr Layout layoutFromIndex (int index) noexcept
{
    return index <= 0 ? Layout::whiteKeys : (index >= 2 ? Layout::allKeys : Layout::blackKeys);
}

// Floor division and its non-negative remainder: keys below middle C count
// downwards, so truncation would put them in the wrong octave.
constexpr int floorDiv (int a, int b) noexcept
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr int floorMod (int a, int b) noexcept { return a - b * floorDiv (a, b); }

// C#, D#, F#, G# and A#: the black keys of every octave.
constexpr std::array<bool, 12> blackPitchClasses { false, true,  false, true,  false, false,
                                                   true,  false, true,  false, true,  false };

constexpr bool isBlackKey (int key) noexcept { return blackPitchClasses[static_cast<size_t> (floorMod (key, 12))]; }

// The place among the seven white keys of its octave, counted from C, of the
// key itself when it is white and of the white key just below it when black.
constexpr int whiteKeyAtOrBelow (int key) noexcept
{
    constexpr auto places = []
    {
        std::array<int, 12> place {};
        int whites = -1;
        for (size_t pc = 0; pc < place.size(); ++pc)
        {
            whites += blackPitchClasses[pc] ? 0 : 1;
            place[pc] = whites;
        }
        return place;
    }();
    return places[static_cast<size_t> (floorMod (key, 12))];
}

// The key's step within the layout, counted from middle C (or from the C#
// above it for the black keys); no value for a key the layout does not use.
constexpr std::optional<int> layoutStep (int key, Layout layout) noexcept
{
    if (layout == Layout::allKeys)
        return key - 60;

    const bool black = isBlackKey (key);
    if (black != (layout == Layout::blackKeys))
        return std::nullopt;

    const int keyOctave = floorDiv (key - 60, 12);
    const int whitesBelow = whiteKeyAtOrBelow (key) + (black ? 1 : 0);
    if (black)
        return keyOctave * 5 + floorMod (key, 12) - whitesBelow;
    return keyOctave * 7 + whitesBelow;
}

// The tonic sits within six semitones of middle C.
constexpr int rootNote (int root) noexcept { return root <= 6 ? 60 + root : 48 + root; }

// What a key plays: its degree of the scale (0 is the tonic) and the note.
struct PlayedNote
{
    int degree;
    int note;
};

// No value when the key plays nothing.
inline std::optional<PlayedNote> playKey (int key, int root, const Scale& scale, Layout layout, int octave) noexcept
{
    const auto step = layoutStep (key, layout);
    if (! step.has_value() || scale.numNotes <= 0)
        return std::nullopt;

    const int degree = floorMod (*step, scale.numNotes);
    const int scaleOctave = floorDiv (*step, scale.numNotes);
    const int note = rootNote (root) + scale.intervals[static_cast<size_t> (degree)] + 12 * (scaleOctave + octave);

    if (note < 0 || note > 127)
        return std::nullopt;
    return PlayedNote { degree, note };
}

// The note the key plays, or no value when it plays nothing.
inline std::optional<int> mapKey (int key, int root, const Scale& scale, Layout layout, int octave) noexcept
{
    if (const auto played = playKey (key, root, scale, layout, octave))
        return played->note;
    return std::nullopt;
}

// The notes of Minor, the default scale, which a custom set starts from.
constexpr PitchSet minorSet = 0x5AD;

// The settings that decide what each key plays, read together.
struct Settings
{
    int root = 0;
    // An index of the catalogue; getScale keeps it within it.
    int scale = 1;
    Layout layout = Layout::whiteKeys;
    int octave = 0;
    // When on, customSet plays and the scale index does not.
    bool custom = false;
    // The notes of the custom scale; the root plays whatever its bit says.
    PitchSet customSet = minorSet;
    // Switch keys: while on, the 24 keys from the zone's C (its octave
    // number, C1 by default) switch settings instead of sounding (SwitchKeys.h).
    bool switches = false;
    int zone = 1;
    // While on, program changes choose named scales and are taken out.
    bool programs = false;

    // The notes that play, counted from the root.
    PitchSet getPitchSet() const noexcept
    {
        return custom ? static_cast<PitchSet> ((customSet | rootOnly) & everyPitch) : pitchSetOf (getCatalogueScale());
    }

    // The scale that plays: a custom set is named after the named scale
    // that it equals, if any (ScaleLibrary.h).
    Scale getScale() const noexcept;

    // What the keys play, without the look-up of a name: for the audio thread.
    Scale getPlayingScale() const noexcept { return custom ? scaleOfSet (customSet) : getCatalogueScale(); }

    bool operator== (const Settings& other) const noexcept
    {
        return root == other.root && scale == other.scale && layout == other.layout && octave == other.octave
               && custom == other.custom
               && ((customSet | rootOnly) & everyPitch) == ((other.customSet | rootOnly) & everyPitch)
               && switches == other.switches && zone == other.zone && programs == other.programs;
    }
    bool operator!= (const Settings& other) const noexcept { return ! (*this == other); }

private:
    const Scale& getCatalogueScale() const noexcept
    {
        const auto& catalogue = scales();
        const int last = static_cast<int> (catalogue.size()) - 1;
        return catalogue[static_cast<size_t> (std::clamp (scale, 0, last))];
    }
};

inline std::optional<PlayedNote> playKey (int key, const Settings& settings) noexcept
{
    return playKey (key, settings.root, settings.getPlayingScale(), settings.layout, settings.octave);
}

inline std::optional<int> mapKey (int key, const Settings& settings) noexcept
{
    return mapKey (key, settings.root, settings.getPlayingScale(), settings.layout, settings.octave);
}

// The name of a pitch class; any integer is accepted, so a root plus an
// interval can be passed unreduced.
inline std::string pitchName (int pitch, bool flats)
{
    static constexpr const char* sharpNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static constexpr const char* flatNames[] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const auto pc = static_cast<size_t> (floorMod (pitch, 12));
    return flats ? flatNames[pc] : sharpNames[pc];
}

// The scale's notes as a musician spells them, tonic first (Spelling.cpp).
std::vector<std::string> noteNames (int root, const Scale& scale);

// A spelled name in words, as a screen reader should say it: "Eb" is
// "E flat", "F##" is "F double sharp", "Bbb" is "B double flat".
inline std::string spokenName (const std::string& spelled)
{
    if (spelled.empty())
        return {};

    const auto count = [&spelled] (char sign)
    { return static_cast<int> (std::count (spelled.begin() + 1, spelled.end(), sign)); };
    const int sharps = count ('#');
    const int flats = count ('b');
    const int number = sharps > 0 ? sharps : flats;

    std::string words (1, spelled[0]);
    if (number == 0)
        return words;

    static constexpr const char* multiples[] { "", " ", " double ", " triple " };
    words += number < 4 ? multiples[number] : " " + std::to_string (number) + " times ";
    words += sharps > 0 ? "sharp" : "flat";
    return words;
}

// The octave a spelled name belongs to when it sounds the given note; the
// letter decides, so B# sounding middle C is B#3 and Cb sounding B3 is Cb4.
inline int spelledOctave (int note, const std::string& spelled)
{
    static constexpr int letterPitch[] { 9, 11, 0, 2, 4, 5, 7 }; // A to G
    if (spelled.empty() || spelled[0] < 'A' || spelled[0] > 'G')
        return floorDiv (note, 12) - 1;

    int natural = note;
    for (size_t i = 1; i < spelled.size(); ++i)
        natural += spelled[i] == '#' ? -1 : (spelled[i] == 'b' ? 1 : 0);
    return floorDiv (natural - letterPitch[spelled[0] - 'A'], 12) - 1;
}

// The same with its octave: a natural keeps the number close ("E4"), an
// accidental stands apart from it ("E flat 4").
inline std::string spokenName (const std::string& spelled, int octave)
{
    const auto words = spokenName (spelled);
    return words + (words.size() > 1 ? " " : "") + std::to_string (octave);
}

// The advice shown beside the heading: how a scale of this size fits the keys.
inline std::string hintText (Layout layout, int numNotes)
{
    if (layout == Layout::allKeys)
        return "EVERY KEY PLAYS THE NEXT NOTE";

    const int keysPerOctave = layout == Layout::blackKeys ? 5 : 7;
    if (numNotes == keysPerOctave)
        return "OCTAVES LINE UP WITH THE KEYS";
    if (numNotes == 5)
        return "5 NOTES: TRY THE BLACK KEYS";
    if (numNotes == 7)
        return "7 NOTES: TRY THE WHITE KEYS";
    return std::to_string (numNotes) + " NOTES: OCTAVES SHIFT ACROSS THE KEYS";
}

// What a screen reader says for the key and scale: "D Dorian", "E flat Minor".
inline std::string spokenKey (const std::vector<std::string>& names, const Scale& scale)
{
    return (names.empty() ? std::string() : spokenName (names.front())) + " " + scale.name;
}

// The heading with the notes below it: "C Minor: C, D, E flat, F, G, A flat, B flat".
inline std::string spokenHeading (const std::vector<std::string>& names, const Scale& scale)
{
    auto text = spokenKey (names, scale) + ": ";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : ", ") + spokenName (names[i]);
    return text;
}

// The advice in plain case: capitals would be spelled out letter by letter.
inline std::string spokenHint (Layout layout, int numNotes)
{
    auto text = hintText (layout, numNotes);
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = static_cast<char> (text[i] - 'A' + 'a');
    return text;
}

} // namespace tonvale
