// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The editor's side of what it and the plug-in say through the host
// (Lv2Protocol.h): reading the plug-in's Status, and writing the atoms the
// editor sends to the "in" port. Free of JUCE.

#include "MusicModel.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <optional>

namespace tonvale::lv2
{

// What a Status tells the editor.
struct StatusMessage
{
    // The settings that play; absent when the Status lacks any of the four.
    std::optional<Settings> settings;
    // The window's remembered width; 0 or less when none is.
    int editorWidth = 0;
    // Bit n of word n / 32 for key n, held on any channel.
    std::array<std::uint32_t, 4> heldKeys {};

    bool isKeyHeld (int note) const noexcept
    {
        return note >= 0 && note < 128 && (heldKeys[static_cast<size_t> (note / 32)] >> (note % 32)) & 1u;
    }
};

class EditorMessages
{
public:
    // Maps every URI it needs at once: the host's map may be slow.
    explicit EditorMessages (LV2_URID_Map& map);

    EditorMessages (const EditorMessages&) = delete;
    EditorMessages& operator= (const EditorMessages&) = delete;

    // The format of the atoms on the editor's ports.
    LV2_URID eventTransfer() const noexcept { return atomEventTransfer; }

    // A port event's atom read as a Status; nothing when it is something
    // else, or does not fit in the bytes the host gave.
    std::optional<StatusMessage> readStatus (const void* buffer, std::uint32_t bufferSize) const noexcept;

    // The atoms the editor writes, valid until the next call. Each is
    // written whole to the "in" port: lv2_atom_total_size bytes.
    const LV2_Atom& statusRequest();
    const LV2_Atom& editorWidth (int width);
    // A note on (velocity 1 to 127) or off, on channel 1.
    const LV2_Atom& note (int note, int velocity);

private:
    void startWriting();

    LV2_URID atomEventTransfer, atomObject, atomInt, atomVector, midiEvent;
    LV2_URID patchGet, patchSet, patchProperty, patchValue;
    LV2_URID status, width, root, scale, layout, octave, heldKeys;

    LV2_Atom_Forge forge;
    // Room for the largest atom written: a patch:Set.
    alignas (8) std::array<std::uint8_t, 128> buffer {};
};

} // namespace tonvale::lv2
