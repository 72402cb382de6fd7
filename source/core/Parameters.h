// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The settings as every format names them: the VST3 parameters, the LV2
// control ports and their turtle, and the window all read this one table,
// so a name or a range can never differ between them. Hosts store the
// settings by these names and automate them by their order: a new setting is
// appended, and none ever moves or changes its meaning.

#include "MusicModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tonvale
{

// In the order hosts list them.
enum class Setting
{
    root,
    scale,
    layout,
    octave,
    // The custom scale: on or off, and one toggle for each note above the
    // root, interval1 one semitone above it.
    custom,
    interval1,
    interval2,
    interval3,
    interval4,
    interval5,
    interval6,
    interval7,
    interval8,
    interval9,
    interval10,
    interval11,
    // Switch keys: on or off, the zone's lowest C as its octave number, and
    // whether program changes choose named scales.
    switches,
    zone,
    programs
};

constexpr std::size_t numSettings = 19;

constexpr std::array<Setting, numSettings> allSettings = []
{
    std::array<Setting, numSettings> settings {};
    for (std::size_t i = 0; i < settings.size(); ++i)
        settings[i] = static_cast<Setting> (i);
    return settings;
}();

// The toggle of the note that many semitones above the root, 1 to 11.
constexpr Setting intervalSetting (int semitones) noexcept
{
    return static_cast<Setting> (static_cast<int> (Setting::interval1) + std::clamp (semitones, 1, 11) - 1);
}

// The semitones above the root of an interval's toggle; 0 for any other setting.
constexpr int semitonesOf (Setting setting) noexcept
{
    const int offset = static_cast<int> (setting) - static_cast<int> (Setting::interval1);
    return offset >= 0 && offset < 11 ? offset + 1 : 0;
}

struct SettingInfo
{
    // The VST3 parameter's ID, the saved state's "id" and the LV2 port's symbol.
    const char* id;
    // The name hosts show.
    const char* name;
    int minimum;
    int maximum;
    int defaultValue;
    // Off (0) or on (1): a switch, where the others are choices or steps.
    bool toggle = false;
};

inline const SettingInfo& infoFor (Setting setting) noexcept
{
    // The intervals' defaults hold the notes of Minor, the default scale, so
    // that turning the custom scale on plays what played before.
    static const std::array<SettingInfo, numSettings> infos { {
        { "root", "Root", 0, 11, 0 },
        { "scale", "Scale", 0, 13, 1 },
        { "layout", "Keys", 0, 2, 0 },
        { "octave", "Octave", -3, 3, 0 },
        { "custom", "Custom scale", 0, 1, 0, true },
        { "interval1", "Minor 2nd", 0, 1, 0, true },
        { "interval2", "Major 2nd", 0, 1, 1, true },
        { "interval3", "Minor 3rd", 0, 1, 1, true },
        { "interval4", "Major 3rd", 0, 1, 0, true },
        { "interval5", "Perfect 4th", 0, 1, 1, true },
        { "interval6", "Tritone", 0, 1, 0, true },
        { "interval7", "Perfect 5th", 0, 1, 1, true },
        { "interval8", "Minor 6th", 0, 1, 1, true },
        { "interval9", "Major 6th", 0, 1, 0, true },
        { "interval10", "Minor 7th", 0, 1, 1, true },
        { "interval11", "Major 7th", 0, 1, 0, true },
        { "switches", "Switch keys", 0, 1, 0, true },
        { "zone", "Switch zone", -1, 7, 1 },
        { "programs", "Program change", 0, 1, 0, true },
    } };
    return infos[std::min (static_cast<size_t> (setting), infos.size() - 1)];
}

// The roots as the window spells them.
constexpr std::array<const char*, 12> rootNames { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
constexpr std::array<const char*, 3> layoutNames { "White keys", "Black keys", "All keys" };

// The settings of the custom scale: on or off, and its notes.
constexpr bool isCustomScaleSetting (Setting setting) noexcept
{
    return setting >= Setting::custom && setting <= Setting::interval11;
}

// The settings that may play apart from what a host last set them to, as an
// old state or a switch key sets them: all but the Switch keys' own.
constexpr bool switchKeysMayChange (Setting setting) noexcept { return setting < Setting::switches; }

// What a host shows for a value: "Eb", "Dorian", "White keys", "+2", "On",
// "C1" (a zone's lowest key, middle C being C4).
inline std::string valueText (Setting setting, int value)
{
    const auto& info = infoFor (setting);
    value = std::clamp (value, info.minimum, info.maximum);
    if (info.toggle)
        return value != 0 ? "On" : "Off";
    if (setting == Setting::root)
        return rootNames[static_cast<size_t> (value)];
    if (setting == Setting::scale)
        return scales()[static_cast<size_t> (value)].name;
    if (setting == Setting::layout)
        return layoutNames[static_cast<size_t> (value)];
    if (setting == Setting::zone)
        return "C" + std::to_string (value);
    return value > 0 ? "+" + std::to_string (value) : std::to_string (value);
}

// A host's value in plain units, rounded to the nearest step and kept in
// range; anything that is not a number reads as the default.
inline int valueFromPlain (Setting setting, double plain) noexcept
{
    const auto& info = infoFor (setting);
    if (! std::isfinite (plain))
        return info.defaultValue;
    return static_cast<int> (std::clamp (std::round (plain), double (info.minimum), double (info.maximum)));
}

inline int valueOf (const Settings& settings, Setting setting) noexcept
{
    if (const int semitones = semitonesOf (setting); semitones > 0)
        return (settings.customSet >> semitones) & 1;
    if (setting == Setting::root)
        return settings.root;
    if (setting == Setting::scale)
        return settings.scale;
    if (setting == Setting::layout)
        return static_cast<int> (settings.layout);
    if (setting == Setting::octave)
        return settings.octave;
    if (setting == Setting::switches)
        return settings.switches ? 1 : 0;
    if (setting == Setting::zone)
        return settings.zone;
    if (setting == Setting::programs)
        return settings.programs ? 1 : 0;
    return settings.custom ? 1 : 0;
}

inline Settings withValue (Settings settings, Setting setting, int value) noexcept
{
    const auto& info = infoFor (setting);
    value = std::clamp (value, info.minimum, info.maximum);
    if (const int semitones = semitonesOf (setting); semitones > 0)
    {
        const auto bit = static_cast<PitchSet> (1u << semitones);
        settings.customSet = static_cast<PitchSet> (value != 0 ? settings.customSet | bit : settings.customSet & ~bit);
    }
    else if (setting == Setting::root)
        settings.root = value;
    else if (setting == Setting::scale)
        settings.scale = value;
    else if (setting == Setting::layout)
        settings.layout = layoutFromIndex (value);
    else if (setting == Setting::octave)
        settings.octave = value;
    else if (setting == Setting::switches)
        settings.switches = value != 0;
    else if (setting == Setting::zone)
        settings.zone = value;
    else if (setting == Setting::programs)
        settings.programs = value != 0;
    else
        settings.custom = value != 0;
    return settings;
}

// What a restore gives a setting that the saved state does not name: its
// value now, but a state that names the scale and not a later setting was
// saved before that setting: it plays its scale, with Switch keys and
// Program change off.
inline int valueWhenUnnamed (Setting setting, const Settings& current, bool stateNamesScale) noexcept
{
    if (stateNamesScale && (setting == Setting::custom || setting == Setting::switches || setting == Setting::programs))
        return 0;
    if (stateNamesScale && setting == Setting::zone)
        return infoFor (setting).defaultValue;
    return valueOf (current, setting);
}

} // namespace tonvale
