// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the LV2 plug-in and its editor say to each other, always through the
// host: the ports, the URIs and the messages. The editor never reaches into
// the plug-in's instance, so any host that shows X11 editors can show it.
//
// Editor to plug-in, as atoms written to the "in" port (atom:eventTransfer):
//   - a midi:MidiEvent: a key of the window's keyboard, on channel 1;
//   - a patch:Get with no subject: asks for a Status;
//   - a patch:Set of tonvale:editorWidth to an atom:Int: the window's width.
// Plug-in to editor, on the "notify" port:
//   - a Status object (see below) when the editor asked, when the held keys
//     changed, and when the settings that play changed.
// The settings themselves go both ways as control port values.

#include "Parameters.h"

#include <cstdint>
#include <optional>

namespace tonvale::lv2
{

#define TONVALE_LV2_URI "https://tonvale.example/plugins/tonvale"

constexpr const char* pluginUri = TONVALE_LV2_URI;
constexpr const char* uiUri = TONVALE_LV2_URI "#ui";

// The saved blob, as JUCE's base64 text: the key every earlier version used.
constexpr const char* stateStringUri = TONVALE_LV2_URI ":StateString";
// Present (atom:Bool true) in a state whose control ports hold the settings;
// a state without it came from a version that kept them only in the blob.
constexpr const char* settingsInPortsUri = TONVALE_LV2_URI "#settingsInPorts";
// The same for the custom scale's ports, which came later: a state with the
// first mark and not this one was saved again by a version without them,
// which kept the custom scale in the blob alone.
constexpr const char* customInPortsUri = TONVALE_LV2_URI "#customInPorts";

// The Status object and its properties, all atom:Int but heldKeys.
constexpr const char* statusUri = TONVALE_LV2_URI "#Status";
constexpr const char* editorWidthUri = TONVALE_LV2_URI "#editorWidth";
// The settings that play now, which an old state may hold apart from the ports.
constexpr const char* rootUri = TONVALE_LV2_URI "#root";
constexpr const char* scaleUri = TONVALE_LV2_URI "#scale";
constexpr const char* layoutUri = TONVALE_LV2_URI "#layout";
constexpr const char* octaveUri = TONVALE_LV2_URI "#octave";
constexpr const char* customUri = TONVALE_LV2_URI "#custom";
// The custom scale's notes: bit n for the note n semitones above the root.
constexpr const char* customSetUri = TONVALE_LV2_URI "#customSet";
// The keys held on any channel: an atom:Vector of four atom:Int, keys 0 to
// 31 in the first, bit n for key n.
constexpr const char* heldKeysUri = TONVALE_LV2_URI "#heldKeys";

#undef TONVALE_LV2_URI

// The port indices; the order of the turtle's ports. Hosts keep a port's
// index in their sessions, so new ports come after the others.
enum Port : std::uint32_t
{
    portIn = 0,
    portOut = 1,
    portNotify = 2,
    portRoot = 3,
    portScale = 4,
    portLayout = 5,
    portOctave = 6,
    portEnabled = 7,
    portCustom = 8,
    portInterval1 = 9,
    portSwitches = 20,
    portZone = 21,
    portPrograms = 22,
    // Outputs: what plays, which switch keys may hold apart from the inputs.
    portPlayingRoot = 23,
    portPlayingScale = 24,
    portPlayingLayout = 25,
    portPlayingOctave = 26,
    portPlayingCustom = 27,
    portPlayingSet = 28,
    numPorts = 29
};

// The control port of a setting: the first four before "enabled", the
// custom scale's after it.
constexpr std::uint32_t portOf (Setting setting) noexcept
{
    const auto index = static_cast<std::uint32_t> (setting);
    return index < 4 ? portRoot + index : portCustom + (index - 4);
}

constexpr std::optional<Setting> settingAt (std::uint32_t port) noexcept
{
    if (port >= portRoot && port <= portOctave)
        return static_cast<Setting> (port - portRoot);
    if (port >= portCustom && port <= portPrograms)
        return static_cast<Setting> (port - portCustom + 4);
    return std::nullopt;
}

// The output ports of what plays, in order from portPlayingRoot; the last
// holds the custom scale's notes as a number, bit n for n semitones above
// the root.
struct PlayingPort
{
    const char* symbol;
    const char* name;
    int minimum;
    int maximum;
};

constexpr PlayingPort playingPorts[] {
    { "playing_root", "Playing root", 0, 11 },          { "playing_scale", "Playing scale", 0, 13 },
    { "playing_layout", "Playing keys", 0, 2 },         { "playing_octave", "Playing octave", -3, 3 },
    { "playing_custom", "Playing custom scale", 0, 1 }, { "playing_set", "Playing custom notes", 0, 4095 },
};

// The room the plug-in asks hosts to give each of its MIDI ports.
constexpr std::uint32_t midiPortMinimumBytes = 65536;

} // namespace tonvale::lv2
