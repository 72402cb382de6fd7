// SPDX-License-Identifier: GPL-3.0-or-later

#include "EditorMessages.h"

#include "Lv2Protocol.h"
#include "Parameters.h"

#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cstring>

namespace tonvale::lv2
{

// A patch:Set of an Int, as the atom forge writes it: nothing between the parts.
static_assert (sizeof (LV2_Atom_Object) == 16 && sizeof (LV2_Atom_Property_Body) == 16);

// Translates between the editor's plain values and the atoms it exchanges with the plug-in through
// the host. The constructor maps every URI to its number once and fills in the fixed parts of
// three outgoing messages, so that later calls change only the width, or the three MIDI bytes.
// Those calls return a reference to the header of a message kept in this object, with its body
// right behind it; the next call of the same kind overwrites it, so it must be sent or copied
// first. In the other direction, readStatus checks a received atom's sizes before reading its
// parts.
EditorMessages::EditorMessages (LV2_URID_Map& map)
    : floatProtocol (map.map (map.handle, LV2_UI__floatProtocol))
    , atomEventTransfer (map.map (map.handle, LV2_ATOM__eventTransfer))
    , atomObject (map.map (map.handle, LV2_ATOM__Object))
    , atomInt (map.map (map.handle, LV2_ATOM__Int))
    , atomUrid (map.map (map.handle, LV2_ATOM__URID))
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
    , custom (map.map (map.handle, customUri))
    , customSet (map.map (map.handle, customSetUri))
    , heldKeys (map.map (map.handle, heldKeysUri))
{
    // An atom's size leaves out its own 8-byte header. The request has no properties, so its size
    // is just the object body.
    request = { { sizeof (LV2_Atom_Object_Body), atomObject }, { 0, patchGet } };
    // The zeros after the width's key and after the value fill each 4-byte value up to the 8-byte
    // boundary where the next property starts. The last but one is the width itself, set on each
    // call.
    widthSet = { { { sizeof (WidthSet) - sizeof (LV2_Atom), atomObject }, { 0, patchSet } },
                 { patchProperty, 0, { sizeof (LV2_URID), atomUrid } },
                 width,
                 0,
                 { patchValue, 0, { sizeof (std::int32_t), atomInt } },
                 0,
                 0 };
    midi = { { 3, midiEvent }, {} };
}

// Gives nothing when the data is not a whole Status object. Otherwise it returns what could be
// read: the width and the held keys each stand alone, while the settings are filled in only when
// all six are present. Unknown keys are skipped, and a repeated key's last value counts.
std::optional<StatusMessage> EditorMessages::readStatus (const void* data, std::uint32_t dataSize) const noexcept
{
    if (data == nullptr || dataSize < sizeof (LV2_Atom_Object))
        return {};
    const auto* object = static_cast<const LV2_Atom_Object*> (data);
    // The check above ensures at least 16 bytes, so taking off the header cannot wrap below zero.
    // For 48 bytes of data the atom may claim at most 40, and it must claim at least the 8 of its
    // object body, or the first property would start past its end.
    if (object->atom.type != atomObject || object->body.otype != status
        || object->atom.size > dataSize - sizeof (LV2_Atom) || object->atom.size < sizeof (LV2_Atom_Object_Body))
        return {};

    StatusMessage message;
    std::array<std::optional<int>, 6> values;
    const auto* end = reinterpret_cast<const std::uint8_t*> (&object->body) + object->atom.size;

    // Each property whole within the object, or the reading ends.
    const auto* at = reinterpret_cast<const std::uint8_t*> (&object->body + 1);
    // The fixed part of a property is 16 bytes and must fit before its value's size may be read;
    // that size is then checked against what remains.
    while (at + sizeof (LV2_Atom_Property_Body) <= end)
    {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (at);
        const auto* valueBody = at + sizeof (LV2_Atom_Property_Body);
        if (property->value.size > static_cast<std::uint32_t> (end - valueBody))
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
            else if (property->key == custom)
                values[4] = number;
            else if (property->key == customSet)
                values[5] = number;
        }
        else if (property->key == heldKeys && value.type == atomVector && value.size >= sizeof (LV2_Atom_Vector_Body))
        {
            // The vector's own body takes 8 bytes before its elements, so four Ints make a value
            // of 24 bytes and (24 - 8) / 4 gives 4 words. Fewer words leave the held keys as they
            // were; further ones are ignored.
            const auto& vector = reinterpret_cast<const LV2_Atom_Vector&> (value);
            const auto words = (value.size - sizeof (LV2_Atom_Vector_Body)) / sizeof (std::int32_t);
            if (vector.body.child_type == atomInt && vector.body.child_size == sizeof (std::int32_t)
                && words >= message.heldKeys.size())
                std::memcpy (message.heldKeys.data(), &vector.body + 1, sizeof (message.heldKeys));
        }

        // Properties follow one another at 64-bit boundaries.
        const auto padded = (sizeof (LV2_Atom_Property_Body) + value.size + 7u) & ~std::size_t { 7u };
        // The final property may come without its padding: with 20 bytes left and a step of 24 the
        // reading ends here, before the pointer could move past the end.
        if (padded >= static_cast<std::size_t> (end - at))
            break;
        at += padded;
    }

    // A partial set would mix received values with defaults and look like real settings, so one
    // missing value leaves the settings empty.
    if (std::all_of (values.begin(), values.end(), [] (const auto& value) { return value.has_value(); }))
    {
        Settings settings;
        // The first five slots follow the order of Setting, so its number finds the value. The
        // custom notes arrive as one number and are set separately below.
        for (const auto setting : { Setting::root, Setting::scale, Setting::layout, Setting::octave, Setting::custom })
            settings = withValue (settings, setting, *values[static_cast<size_t> (setting)]);
        // The root's bit is put in and bits that stand for no pitch are dropped before the
        // narrowing cast, whatever number was received.
        settings.customSet = static_cast<PitchSet> ((*values[5] | rootOnly) & everyPitch);
        message.settings = settings;
    }
    return message;
}

const LV2_Atom& EditorMessages::statusRequest() { return request.atom; }

// Only the value changes between calls; its size and type stay as the constructor set them.
const LV2_Atom& EditorMessages::editorWidth (int newWidth)
{
    widthSet.valueBody = newWidth;
    return widthSet.object.atom;
}

// A velocity of zero or less releases the key, and 1 to 127 presses it. Note 60 at velocity 100
// gives the bytes 90 3C 64 in hexadecimal, and at 0 it gives 80 3C 00; the low half of the first
// byte is zero, which is channel 1.
const LV2_Atom& EditorMessages::note (int noteNumber, int velocity)
{
    midi.bytes[0] = velocity > 0 ? LV2_MIDI_MSG_NOTE_ON : LV2_MIDI_MSG_NOTE_OFF;
    // MIDI data bytes have seven bits, so the mask keeps the top bit clear; a number above 127
    // would wrap to another note.
    midi.bytes[1] = static_cast<std::uint8_t> (noteNumber & 0x7F);
    midi.bytes[2] = static_cast<std::uint8_t> (velocity > 0 ? velocity & 0x7F : 0);
    return midi.atom;
}

} // namespace tonvale::lv2
