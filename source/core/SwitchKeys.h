// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Switch keys: while they are on, the 24 keys from the zone's lowest C never
// sound and switch settings instead, the first octave the root and the
// second, on its white keys, the named scale, the octave, the keys and the
// custom scale. With Program change on, programs 0 to 49 choose the named
// scale of that place. Both formats route every event through SwitchKeys
// before the note tracking, in time order, so a switch applies from its
// press's sample.

#include "EventList.h"
#include "MusicModel.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace tonvale
{

constexpr int zoneSize = 24;

// The zone's lowest key for its octave number: "C4" is middle C (60).
constexpr int zoneLowestKey (int zone) noexcept { return 12 * (std::clamp (zone, -1, 7) + 1); }

// What a zone key does, by its place in the zone (0 to 23).
enum class SwitchKey
{
    root, // the first octave: the root of the key's own note
    previousScale,
    nextScale,
    octaveDown,
    octaveUp,
    keys,
    customScale,
    nothing
};

SwitchKey switchKeyAt (int place) noexcept;

// The place in the list of named scales (the fourteen, then the library) of
// the scale that plays; a custom set that equals none counts from Scale.
int playingNamedScale (const Settings&) noexcept;

// The settings with the named scale of that place (wrapped into the list):
// one of the fourteen sets Scale and turns the custom scale off, one of the
// library turns the custom scale on with its notes.
Settings withNamedScale (Settings, int place) noexcept;

// The settings after the zone key at that place is pressed.
Settings switchedByKey (Settings, int place) noexcept;

// The settings after a program change, Program change being on: programs
// from 0 to 49 choose a named scale, the others nothing.
Settings switchedByProgram (Settings, int program) noexcept;

class SwitchKeys
{
public:
    // What routing an event did: whether it goes on to the note tracking;
    // if not, whether it was a zone key's press (whose key must stop
    // sounding if a press before the switch keys made it sound) or a program
    // change, both of which switch, or something else taken out.
    enum class Route
    {
        pass,
        take,
        takePress,
        takeProgram
    };

    // Routes the next event of the block by the switch keys' own settings,
    // as they stand at its time. A release of a key whose press was taken
    // out is taken out, and so is its key pressure, whatever the settings
    // are by then; every other release goes on.
    Route route (const MidiEvent& event, bool switchesOn, int zone, bool programsOn) noexcept;

    // The settings after a press or program change that route took out to
    // switch them.
    static Settings switched (const MidiEvent& event, const Settings& settings) noexcept;

    // Both at once, with the settings that play at the event's time, which a
    // switch changes.
    Route route (const MidiEvent& event, Settings& settings) noexcept
    {
        const auto routed = route (event, settings.switches, settings.zone, settings.programs);
        if (routed == Route::takePress || routed == Route::takeProgram)
            settings = switched (event, settings);
        return routed;
    }

    // Follows an event that goes on untouched while the host bypasses the
    // plug-in: a key pressed then sounds, so its release must go on too.
    void bypass (const MidiEvent& event) noexcept;

    // Forgets the keys held in the zone.
    void reset() noexcept;

private:
    static constexpr int numChannels = 16;
    std::array<std::bitset<128>, numChannels> taken {};
};

} // namespace tonvale
