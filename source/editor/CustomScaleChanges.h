// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The changes that the custom scale's controls send, shared by them all.

#include "EditorConnection.h"

#include <optional>
#include <utility>
#include <vector>

namespace tonvale
{

// Values of several settings, each begun before any is set and ended after
// all are: what a host records as one step.
inline void sendAsOneGesture (EditorConnection& connection, const std::vector<std::pair<Setting, int>>& changes)
{
    for (const auto& change : changes)
        connection.beginChange (change.first);
    for (const auto& change : changes)
        connection.setValue (change.first, change.second);
    for (const auto& change : changes)
        connection.endChange (change.first);
}

// Plays the set as the custom scale: the notes that differ from the custom
// set kept, and the custom scale turned on, as one gesture that a host
// records as one step. The notes come first, so that a half-written set
// never plays. Sends nothing when the set already plays.
inline void playCustomSet (EditorConnection& connection, PitchSet set)
{
    const auto now = connection.getSettings();
    std::vector<std::pair<Setting, int>> changes;
    for (int semitones = 1; semitones <= 11; ++semitones)
    {
        const auto setting = intervalSetting (semitones);
        const int value = (set >> semitones) & 1;
        if (valueOf (now, setting) != value)
            changes.emplace_back (setting, value);
    }
    if (! now.custom)
        changes.emplace_back (Setting::custom, 1);

    sendAsOneGesture (connection, changes);
}

// Turns the custom scale off, and chooses the scale of the Scale row if one
// is given, as one gesture.
inline void playNamedScale (EditorConnection& connection, std::optional<int> scaleIndex)
{
    const auto now = connection.getSettings();
    std::vector<std::pair<Setting, int>> changes;
    if (scaleIndex.has_value() && now.scale != *scaleIndex)
        changes.emplace_back (Setting::scale, *scaleIndex);
    if (now.custom)
        changes.emplace_back (Setting::custom, 0);

    sendAsOneGesture (connection, changes);
}

} // namespace tonvale
