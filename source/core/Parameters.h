// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The four settings as every format names them: the VST3 parameters, the
// LV2 control ports and their turtle, and the window all read this one table,
// so a name or a range can never differ between them.

#include "MusicModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tonvale
{

// In the order the window shows them.
enum class Setting
{
    root,
    scale,
    layout,
    octave
};

constexpr std::array<Setting, 4> allSettings { Setting::root, Setting::scale, Setting::layout, Setting::octave };

struct SettingInfo
{
    // The VST3 parameter's ID, the saved state's "id" and the LV2 port's symbol.
    const char* id;
    // The name hosts show.
    const char* name;
    int minimum;
    int maximum;
    int defaultValue;
};

inline const SettingInfo& infoFor (Setting setting) noexcept
{
    static const std::array<SettingInfo, 4> infos { {
        { "root", "Root", 0, 11, 0 },
        { "scale", "Scale", 0, 13, 1 },
        { "layout", "Keys", 0, 2, 0 },
        { "octave", "Octave", -3, 3, 0 },
    } };
    return infos[static_cast<size_t> (setting)];
}

// The roots as the window spells them.
constexpr std::array<const char*, 12> rootNames { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
constexpr std::array<const char*, 3> layoutNames { "White keys", "Black keys", "All keys" };

// What a host shows for a value: "Eb", "Dorian", "White keys", "+2".
inline std::string valueText (Setting setting, int value)
{
    const auto& info = infoFor (setting);
    value = std::clamp (value, info.minimum, info.maximum);
    switch (setting)
    {
        case Setting::root:
            return rootNames[static_cast<size_t> (value)];
        case Setting::scale:
            return scales()[static_cast<size_t> (value)].name;
        case Setting::layout:
            return layoutNames[static_cast<size_t> (value)];
        case Setting::octave:
            return value > 0 ? "+" + std::to_string (value) : std::to_string (value);
    }
    return {};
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
    switch (setting)
    {
        case Setting::root:
            return settings.root;
        case Setting::scale:
            return settings.scale;
        case Setting::layout:
            return static_cast<int> (settings.layout);
        case Setting::octave:
            return settings.octave;
    }
    return 0;
}

inline Settings withValue (Settings settings, Setting setting, int value) noexcept
{
    const auto& info = infoFor (setting);
    value = std::clamp (value, info.minimum, info.maximum);
    switch (setting)
    {
        case Setting::root:
            settings.root = value;
            break;
        case Setting::scale:
            settings.scale = value;
            break;
        case Setting::layout:
            settings.layout = layoutFromIndex (value);
            break;
        case Setting::octave:
            settings.octave = value;
            break;
    }
    return settings;
}

} // namespace tonvale
