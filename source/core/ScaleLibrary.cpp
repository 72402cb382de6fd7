// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScaleLibrary.h"

namespace tonvale
{
namespace
{

// Worked out once, as constants: the audio thread may ask for a name.
constexpr std::array<PitchSet, scaleLibrary.size()> librarySets = []
{
    std::array<PitchSet, scaleLibrary.size()> sets {};
    // Keeps the order of scaleLibrary, so a position here is also the entry's position there.
    for (std::size_t i = 0; i < sets.size(); ++i)
        sets[i] = pitchSetOf (libraryScale (scaleLibrary[i]));
    return sets;
}();

} // namespace

Scale namedScale (int index) noexcept
{
    const int catalogueSize = static_cast<int> (scales().size());
    index = std::clamp (index, 0, numNamedScales - 1);
    if (index < catalogueSize)
        return scales()[static_cast<std::size_t> (index)];
    // With 14 catalogue scales, index 16 gives library entry 2.
    return libraryScale (scaleLibrary[static_cast<std::size_t> (index - catalogueSize)]);
}

std::optional<int> namedScaleIndexFor (PitchSet set) noexcept
{
    // Adds the root and drops bits outside everyPitch, so a set given without its root still finds
    // its scale.
    set = static_cast<PitchSet> ((set | rootOnly) & everyPitch);
    const auto& catalogue = scales();
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (pitchSetOf (catalogue[i]) == set)
            return static_cast<int> (i);
    // Library places follow the catalogue's, the inverse of the subtraction in namedScale.
    for (std::size_t i = 0; i < librarySets.size(); ++i)
        if (librarySets[i] == set)
            return static_cast<int> (catalogue.size() + i);
    return std::nullopt;
}

std::optional<Scale> namedScaleFor (PitchSet set) noexcept
{
    if (const auto index = namedScaleIndexFor (set))
        return namedScale (*index);
    return std::nullopt;
}

Scale Settings::getScale() const noexcept
{
    if (! custom)
        return getPlayingScale();
    // A custom set that equals a named scale takes that scale whole, its name and degrees
    // included. As an argument, scaleOfSet is evaluated even when a match is found.
    return namedScaleFor (customSet).value_or (scaleOfSet (customSet));
}

} // namespace tonvale
