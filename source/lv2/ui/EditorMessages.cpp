// SPDX-License-Identifier: GPL-3.0-or-later

#include "EditorMessages.h"

#include "Lv2Protocol.h"
#include "Parameters.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <cstring>

namespace tonvale::lv2
{

EditorMessages::EditorMessages (LV2_URID_Map& map)
    : atomEventTransfer (map.map (map.handle, LV2_ATOM__eventTransfer))
    , atomObject (map.map (map.handle, LV2_ATOM__Object))
    , atomInt (map.map (map.handle, LV2_ATOM__Int))
    , atomVector (map.map (map.handle, LV2_ATOM__Vector))
    , midiEvent (map.map (map.handle, LV2_MIDI__MidiEvent))
    , patchGet (map.map (map.handle, LV2_PATCH__Get))
    , patchSet (map.map (map.handle, LV2_PATCH__Set))
    , patchProperty (map.map (map.handle, LV2_PATCH__property))
    , patchValue (map.map (map.handle, LV2_PATCH__value))
    , status (map.map (map.handle, statusUri))
    , width (map.map (map.handle, editorWidthUri))
    , root (map.map (map.handle, rootUri))
    , scale (map.map (map.handle, scaleUri))
    , layout (map.map (map.handle, layoutUri))
    , octave (map.map (map.handle, octaveUri))
    , heldKeys (map.map (map.handle, heldKeysUri))
{
    lv2_atom_forge_init (&forge, &map);
}

std::optional<StatusMessage> EditorMessages::readStatus (const void* data, std::uint32_t dataSize) const noexcept
{
    if (data == nullptr || dataSize < sizeof (LV2_Atom_Object))
        return {};
    const auto* object = static_cast<const LV2_Atom_Object*> (data);
    if (object->atom.type != atomObject || object->body.otype != status
        || object->atom.size > dataSize - sizeof (LV2_Atom) || object->atom.size < sizeof (LV2_Atom_Object_Body))
        return {};

    StatusMessage message;
    std::array<std::optional<int>, 4> values;
    const auto* end = reinterpret_cast<const std::uint8_t*> (&object->body) + object->atom.size;

    LV2_ATOM_OBJECT_FOREACH (object, property)
    {
        // A property that claims more than the object holds ends the reading.
        const auto* valueBody = static_cast<const std::uint8_t*> (LV2_ATOM_BODY_CONST (&property->value));
        if (valueBody > end || property->value.size > static_cast<std::uint32_t> (end - valueBody))
            break;

        const auto& value = property->value;
        if (value.type == atomInt && value.size == sizeof (std::int32_t))
        {
            const int number = reinterpret_cast<const LV2_Atom_Int&> (value).body;
            if (property->key == width)
                message.editorWidth = number;
            else if (property->key == root)
                values[0] = number;
            else if (property->key == scale)
                values[1] = number;
            else if (property->key == layout)
                values[2] = number;
            else if (property->key == octave)
                values[3] = number;
        }
        else if (property->key == heldKeys && value.type == atomVector && value.size >= sizeof (LV2_Atom_Vector_Body))
        {
            const auto& vector = reinterpret_cast<const LV2_Atom_Vector&> (value);
            const auto words = (value.size - sizeof (LV2_Atom_Vector_Body)) / sizeof (std::int32_t);
            if (vector.body.child_type == atomInt && vector.body.child_size == sizeof (std::int32_t)
                && words >= message.heldKeys.size())
                std::memcpy (message.heldKeys.data(), &vector.body + 1, sizeof (message.heldKeys));
        }
    }

    if (values[0] && values[1] && values[2] && values[3])
    {
        Settings settings;
        for (size_t i = 0; i < allSettings.size(); ++i)
            settings = withValue (settings, allSettings[i], *values[i]);
        message.settings = settings;
    }
    return message;
}

void EditorMessages::startWriting() { lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size()); }

const LV2_Atom& EditorMessages::statusRequest()
{
    startWriting();
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, patchGet);
    lv2_atom_forge_pop (&forge, &frame);
    return *reinterpret_cast<const LV2_Atom*> (buffer.data());
}

const LV2_Atom& EditorMessages::editorWidth (int newWidth)
{
    startWriting();
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, width);
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_int (&forge, newWidth);
    lv2_atom_forge_pop (&forge, &frame);
    return *reinterpret_cast<const LV2_Atom*> (buffer.data());
}

const LV2_Atom& EditorMessages::note (int noteNumber, int velocity)
{
    const std::uint8_t bytes[3] { static_cast<std::uint8_t> (velocity > 0 ? LV2_MIDI_MSG_NOTE_ON
                                                                          : LV2_MIDI_MSG_NOTE_OFF),
                                  static_cast<std::uint8_t> (noteNumber & 0x7F),
                                  static_cast<std::uint8_t> (velocity > 0 ? velocity & 0x7F : 0) };
    startWriting();
    lv2_atom_forge_atom (&forge, sizeof (bytes), midiEvent);
    lv2_atom_forge_write (&forge, bytes, sizeof (bytes));
    return *reinterpret_cast<const LV2_Atom*> (buffer.data());
}

} // namespace tonvale::lv2
