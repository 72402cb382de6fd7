// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The saved state as a plug-in without the framework keeps it: read and
// written by the rules the JUCE plug-in follows (TonvaleProcessor's
// setStateInformation and getStateInformation over its
// AudioProcessorValueTreeState), so that either reads what the other writes
// and both write the same bytes for the same settings and width.
//
// The tree holds the root's properties, the editor's width among them, and a
// PARAM child for each setting, "id" and "value"; whatever else a state held
// is kept and written again. A setting's value is read from the last direct
// child whose "id" names it, whatever its type, as the framework reads it.

#include "MusicModel.h"
#include "Parameters.h"
#include "StateElement.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonvale::state
{

class StateDocument
{
public:
    // What a new instance of the JUCE plug-in holds: the settings at their
    // defaults, no width.
    StateDocument();

    struct Restored
    {
        // The settings the state holds; a setting it does not name keeps
        // the value it had.
        Settings settings;
        // The root's "editorWidth" read as atoi reads it; none when it has none.
        std::optional<int> editorWidth;
    };

    // Takes the blob's tree in place of this one; nothing changes and nothing
    // is returned when the blob must be ignored (SavedBlob.h, StateReader.h,
    // and a root whose tag is not this one's in any case). `current` is what
    // plays now: a setting the state does not name is appended to it in
    // identifier order with its current value, where the framework would
    // reset it.
    std::optional<Restored> restore (const void* data, std::size_t size, const Settings& current);

    // The blob for the settings and width, byte for byte what the JUCE
    // plug-in writes with the same tree, settings and width. Like the
    // framework, it first writes the values of settings that moved since the
    // last restore or write into the tree it keeps.
    std::vector<std::uint8_t> write (const Settings& settings, int editorWidth);

    const StateElement& getTree() const noexcept { return tree; }

private:
    StateElement tree;
    // Each setting's value when the tree was last restored or written: one
    // that has moved since has its value written into its child, as the
    // framework writes a parameter's value once it has changed.
    std::array<int, numSettings> writtenValues {};
};

// A setting's value as the JUCE plug-in reads it from a state's text: the
// framework's number reader, as a float, rounded half to even into range (an
// on/off setting: on from a half up); not-a-number reads as 0.
int valueFromStateText (Setting setting, std::string_view text) noexcept;

} // namespace tonvale::state
