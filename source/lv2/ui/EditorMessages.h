// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The editor's side of what it and the plug-in say through the host
// (Lv2Protocol.h): reading the plug-in's Status, and writing the atoms the
// editor sends to the "in" port. Free of JUCE.

#include "MusicModel.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <optional>

namespace tonvale::lv2
{

// What a Status tells the editor.
struct StatusMessage
{
    // The settings that play; absent when the Status lacks any of them.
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
    // Whether a port event in this format is a control port's float: some
    // hosts name the format, most give 0.
    bool isFloat (std::uint32_t format) const noexcept { return format == 0 || format == floatProtocol; }

    // A port event's atom read as a Status; nothing when it is something
    // else, or does not fit in the bytes the host gave.
    std::optional<StatusMessage> readStatus (const void* buffer, std::uint32_t bufferSize) const noexcept;

    // The atoms the editor writes, valid until the next call. Each is
    // written whole to the "in" port: its header and its body.
    const LV2_Atom& statusRequest();
    const LV2_Atom& editorWidth (int width);
    // A note on (velocity 1 to 127) or off, on channel 1.
    const LV2_Atom& note (int note, int velocity);

private:
    // The atoms as the atom forge lays them out, each property's value
    // padded to 64 bits.
    struct WidthSet
    {
        LV2_Atom_Object object;
        LV2_Atom_Property_Body property;
        LV2_URID propertyValue;
        std::uint32_t propertyPadding;
        LV2_Atom_Property_Body value;
        std::int32_t valueBody;
        std::uint32_t valuePadding;
    };
    static_assert (sizeof (WidthSet) == 64);
    struct MidiMessage
    {
        LV2_Atom atom;
        std::uint8_t bytes[3];
    };

    LV2_URID floatProtocol, atomEventTransfer, atomObject, atomInt, atomUrid, atomVector, midiEvent;
    LV2_URID patchGet, patchSet, patchProperty, patchValue;
    LV2_URID status, width, root, scale, layout, octave, custom, customSet, heldKeys;

    LV2_Atom_Object request;
    WidthSet widthSet;
    MidiMessage midi;
};

} // namespace tonvale::lv2
