// SPDX-License-Identifier: GPL-3.0-or-later

// Switch keys and program changes by the core alone: what each zone key and
// program does to the settings, and which events are taken out.

#include "Parameters.h"
#include "ScaleLibrary.h"
#include "SwitchKeys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

using tonvale::Layout;
using tonvale::Settings;
using Route = tonvale::SwitchKeys::Route;

Settings switching (int zone = 1)
{
    Settings settings;
    settings.switches = true;
    settings.zone = zone;
    return settings;
}

struct Event
{
    std::vector<std::uint8_t> bytes;
    tonvale::MidiEvent at (int position = 0) const
    {
        return { bytes.data(), static_cast<int> (bytes.size()), position };
    }
};

Event on (int channel, int key, int velocity = 100)
{
    return { { static_cast<std::uint8_t> (0x90 + channel - 1),
               static_cast<std::uint8_t> (key),
               static_cast<std::uint8_t> (velocity) } };
}

Event off (int channel, int key)
{
    return { { static_cast<std::uint8_t> (0x80 + channel - 1), static_cast<std::uint8_t> (key), 0 } };
}

Event pressure (int channel, int key)
{
    return { { static_cast<std::uint8_t> (0xA0 + channel - 1), static_cast<std::uint8_t> (key), 50 } };
}

Event program (int channel, int number)
{
    return { { static_cast<std::uint8_t> (0xC0 + channel - 1), static_cast<std::uint8_t> (number) } };
}

} // namespace

// Each of the zone's 24 keys, from D Dorian on the white keys, octave 0.
TEST (SwitchKeys, EachZoneKeyDoesItsOneThing)
{
    Settings start = switching();
    start.root = 2;
    start.scale = 2;

    const auto with = [&start] (auto change)
    {
        auto settings = start;
        change (settings);
        return settings;
    };
    struct Case
    {
        int place;
        Settings expected;
    };
    const Case cases[] {
        { 0, with ([] (Settings& s) { s.root = 0; }) },
        { 1, with ([] (Settings& s) { s.root = 1; }) },
        { 2, start },
        { 6, with ([] (Settings& s) { s.root = 6; }) },
        { 11, with ([] (Settings& s) { s.root = 11; }) },
        { 12, with ([] (Settings& s) { s.scale = 1; }) }, // previous: Minor
        { 13, start },
        { 14, with ([] (Settings& s) { s.scale = 3; }) }, // next: Phrygian
        { 15, start },
        { 16, with ([] (Settings& s) { s.octave = -1; }) },
        { 17, with ([] (Settings& s) { s.octave = 1; }) },
        { 18, start },
        { 19, with ([] (Settings& s) { s.layout = Layout::blackKeys; }) },
        { 20, start },
        { 21, with ([] (Settings& s) { s.custom = true; }) },
        { 22, start },
        { 23, start },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (tonvale::switchedByKey (start, c.place), c.expected) << "place " << c.place;

        // Through the router, from the zone's own key, on any channel.
        for (const int zone : { -1, 1, 4, 7 })
        {
            tonvale::SwitchKeys keys;
            auto settings = start;
            settings.zone = zone;
            auto expected = c.expected;
            expected.zone = zone;
            const auto press = on (1 + c.place % 16, tonvale::zoneLowestKey (zone) + c.place);
            if (tonvale::zoneLowestKey (zone) + c.place > 127)
                continue;
            EXPECT_EQ (keys.route (press.at(), settings), Route::takePress) << c.place << " in zone " << zone;
            EXPECT_EQ (settings, expected) << c.place << " in zone " << zone;
        }
    }
}

// The octave stops at its ends, the keys go round, and the named scales run
// through the fourteen, then the library, and round again.
TEST (SwitchKeys, StepsStopOrWrapAtTheEnds)
{
    auto settings = switching();
    settings.octave = 3;
    EXPECT_EQ (tonvale::switchedByKey (settings, 17).octave, 3);
    settings.octave = -3;
    EXPECT_EQ (tonvale::switchedByKey (settings, 16).octave, -3);

    settings.layout = Layout::allKeys;
    EXPECT_EQ (tonvale::switchedByKey (settings, 19).layout, Layout::whiteKeys);

    const int last = tonvale::numNamedScales - 1;
    struct Case
    {
        const char* what;
        bool custom;
        tonvale::PitchSet set;
        int scale;
        int place; // 12 previous, 14 next
        int expected;
    };
    const Case cases[] {
        { "Major back to the library's last", false, tonvale::minorSet, 0, 12, last },
        { "Hungarian Minor on to the library's first", false, tonvale::minorSet, 13, 14, 14 },
        { "the library's last round to Major", true, tonvale::pitchSetOf (tonvale::namedScale (last)), 5, 14, 0 },
        { "the library's first back to Hungarian Minor",
          true,
          tonvale::pitchSetOf (tonvale::namedScale (14)),
          5,
          12,
          13 },
        { "a custom set of one of the fourteen counts as it",
          true,
          tonvale::pitchSetOf (tonvale::scales()[4]),
          0,
          14,
          5 },
        { "a set no scale is named for counts from Scale", true, 0x003, 7, 14, 8 },
        { "and back from Scale", true, 0x003, 7, 12, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings = switching();
        settings.custom = c.custom;
        settings.customSet = c.set;
        settings.scale = c.scale;
        const auto next = tonvale::switchedByKey (settings, c.place);
        EXPECT_EQ (tonvale::playingNamedScale (next), c.expected);
        // One of the fourteen is Scale with the custom scale off; one of the
        // library is the custom scale on, holding its notes.
        EXPECT_EQ (next.custom, c.expected >= 14);
        if (c.expected < 14)
            EXPECT_EQ (next.scale, c.expected);
        else
            EXPECT_EQ (next.customSet, tonvale::pitchSetOf (tonvale::namedScale (c.expected)));
        EXPECT_STREQ (next.getScale().name, tonvale::namedScale (c.expected).name);
    }
}

TEST (SwitchKeys, ProgramsChooseNamedScalesWhileProgramChangeIsOn)
{
    struct Case
    {
        int number;
        const char* plays;
    };
    const Case cases[] {
        { 0, "Major" },      { 13, "Hungarian Minor" }, { 14, "Harmonic Major" },
        { 49, "Chromatic" }, { 50, "Dorian" },          { 127, "Dorian" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.number);
        tonvale::SwitchKeys keys;
        Settings settings;
        settings.scale = 2;
        settings.programs = true;
        EXPECT_EQ (keys.route (program (5, c.number).at(), settings), Route::takeProgram);
        EXPECT_STREQ (settings.getScale().name, c.plays);

        // Off, every program change goes on and changes nothing.
        Settings unchanged;
        unchanged.scale = 2;
        EXPECT_EQ (keys.route (program (5, c.number).at(), unchanged), Route::pass);
        EXPECT_STREQ (unchanged.getScale().name, "Dorian");
    }
}

// A release or key pressure follows its press: taken out if the press was,
// whatever the settings are by then; a key pressed again outside the zone
// or with Switch keys off sounds again.
TEST (SwitchKeys, ReleasesFollowTheRuleTheirPressWasUnder)
{
    const int c1 = tonvale::zoneLowestKey (1);
    struct Step
    {
        Event event;
        bool switchesOn;
        Route expected;
    };
    const Step steps[] {
        { on (1, c1 + 2), true, Route::takePress },
        { pressure (1, c1 + 2), true, Route::take },
        { on (2, c1 + 2), false, Route::pass },  // another channel's key is its own
        { off (1, c1 + 2), false, Route::take }, // Switch keys went off meanwhile
        { off (1, c1 + 2), false, Route::pass }, // a second release goes on
        { on (1, c1 + 4), false, Route::pass },
        { off (1, c1 + 4), true, Route::pass }, // sounded, so its release ends it
        { on (1, c1 + 5), true, Route::takePress },
        { on (1, c1 + 5, 0), true, Route::take }, // velocity 0 is a release
        { on (1, c1 + 24), true, Route::pass },   // above the zone
        { on (1, c1 - 1), true, Route::pass },    // below it
        { on (1, c1 + 7), true, Route::takePress },
        { on (1, c1 + 7), false, Route::pass }, // pressed again with Switch keys off: it sounds
        { off (1, c1 + 7), true, Route::pass },
        { program (1, 3), true, Route::pass }, // Program change is off
    };
    tonvale::SwitchKeys keys;
    int index = 0;
    for (const auto& step : steps)
    {
        auto settings = switching();
        settings.switches = step.switchesOn;
        EXPECT_EQ (keys.route (step.event.at(), settings), step.expected) << "step " << index++;
    }
}
