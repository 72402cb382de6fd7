// SPDX-License-Identifier: GPL-3.0-or-later

#include "SwitchKeys.h"

#include "ScaleLibrary.h"

namespace tonvale
{

// Turns MIDI events into changed Settings. SwitchKeys::route looks at an event's kind, key and
// channel and says whether it goes on or is taken out; for a taken press or program change,
// switched then works out the new settings. The free functions take a Settings by value and return
// the changed copy, so the only lasting state is taken, which marks per channel the keys whose
// press was taken out. Events must come in time order, because a release is judged by the press
// before it.
SwitchKey switchKeyAt (int place) noexcept
{
    if (place >= 0 && place < 12)
        return SwitchKey::root;
    switch (place)
    {
        case 12:
            return SwitchKey::previousScale;
        case 14:
            return SwitchKey::nextScale;
        case 16:
            return SwitchKey::octaveDown;
        case 17:
            return SwitchKey::octaveUp;
        case 19:
            return SwitchKey::keys;
        case 21:
            return SwitchKey::customScale;
        default:
            return SwitchKey::nothing;
    }
}

int playingNamedScale (const Settings& settings) noexcept
{
    if (settings.custom)
        if (const auto place = namedScaleIndexFor (settings.customSet))
            return *place;
    // The clamp keeps a stored scale number outside the catalogue from giving a place outside it.
    return std::clamp (settings.scale, 0, static_cast<int> (scales().size()) - 1);
}

Settings withNamedScale (Settings settings, int place) noexcept
{
    // Wrapping makes the steps circular: previous from place 0 asks for -1 and lands on the last
    // named scale, next from the last lands on 0.
    place = floorMod (place, numNamedScales);
    const int catalogueSize = static_cast<int> (scales().size());
    if (place < catalogueSize)
    {
        settings.scale = place;
        settings.custom = false;
    }
    else
    {
        // The scale field keeps its value here, so turning the custom scale off later goes back to
        // it.
        settings.custom = true;
        settings.customSet = pitchSetOf (namedScale (place));
    }
    return settings;
}

Settings switchedByKey (Settings settings, int place) noexcept
{
    switch (switchKeyAt (place))
    {
        case SwitchKey::root:
            // Only places 0 to 11 get here, so the place is the root itself, with 0 for C.
            settings.root = place;
            break;
        case SwitchKey::previousScale:
            return withNamedScale (settings, playingNamedScale (settings) - 1);
        case SwitchKey::nextScale:
            return withNamedScale (settings, playingNamedScale (settings) + 1);
        case SwitchKey::octaveDown:
            settings.octave = std::max (settings.octave - 1, -3);
            break;
        case SwitchKey::octaveUp:
            settings.octave = std::min (settings.octave + 1, 3);
            break;
        case SwitchKey::keys:
            settings.layout = layoutFromIndex ((static_cast<int> (settings.layout) + 1) % 3);
            break;
        case SwitchKey::customScale:
            settings.custom = ! settings.custom;
            break;
        case SwitchKey::nothing:
            break;
    }
    return settings;
}

Settings switchedByProgram (Settings settings, int program) noexcept
{
    // Without the range check withNamedScale would wrap a high program round to some scale.
    return program >= 0 && program < numNamedScales ? withNamedScale (settings, program) : settings;
}

SwitchKeys::Route SwitchKeys::route (const MidiEvent& event, bool switchesOn, int zone, bool programsOn) noexcept
{
    // A program change has two bytes, so the three that notes and key pressure need are checked
    // further down.
    if (event.numBytes < 2)
        return Route::pass;

    const int type = event.data[0] & 0xF0;
    if (type == 0xC0)
        return programsOn ? Route::takeProgram : Route::pass;

    if (event.numBytes < 3 || (type != 0x80 && type != 0x90 && type != 0xA0))
        return Route::pass;

    const auto key = static_cast<std::size_t> (event.data[1] & 0x7F);
    auto& keys = taken[static_cast<std::size_t> (event.data[0] & 0x0F)];
    // A note-on with velocity 0 is a release and falls through to the code below.
    if (type == 0x90 && event.data[2] != 0)
    {
        // With zone 4 the lowest key is 60, so key 74 has place 14, the next scale.
        const int place = static_cast<int> (key) - zoneLowestKey (zone);
        const bool inZone = switchesOn && place >= 0 && place < zoneSize;
        // A press that passes clears the mark as well, so that its release passes too.
        keys.set (key, inZone);
        return inZone ? Route::takePress : Route::pass;
    }

    if (! keys.test (key))
        return Route::pass;
    // Key pressure leaves the mark, since the key is still held and its release must be taken out
    // later.
    if (type != 0xA0)
        keys.reset (key);
    return Route::take;
}

Settings SwitchKeys::switched (const MidiEvent& event, const Settings& settings) noexcept
{
    if (event.numBytes < 2)
        return settings;
    if ((event.data[0] & 0xF0) == 0xC0)
        return switchedByProgram (settings, event.data[1] & 0x7F);
    // The place is worked out anew, so settings.zone must be the zone that route was given.
    return switchedByKey (settings, (event.data[1] & 0x7F) - zoneLowestKey (settings.zone));
}

void SwitchKeys::bypass (const MidiEvent& event) noexcept
{
    const int type = event.numBytes >= 3 ? event.data[0] & 0xF0 : 0;
    if (type == 0x80 || type == 0x90)
        taken[static_cast<std::size_t> (event.data[0] & 0x0F)].reset (static_cast<std::size_t> (event.data[1] & 0x7F));
}

void SwitchKeys::reset() noexcept
{
    for (auto& keys : taken)
        keys.reset();
}

} // namespace tonvale
