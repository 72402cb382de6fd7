// SPDX-License-Identifier: GPL-3.0-or-later

// The benchmarks' reference LV2 plug-in: it copies every MIDI event of its
// input sequence to its output, in order, and does nothing else, as the
// least a MIDI plug-in does in a block.

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>

namespace
{

// One instance's state. The host owns both port buffers and the instance only borrows them; the
// two ids stay as instantiate mapped them.
struct Copy
{
    const LV2_Atom_Sequence* in = nullptr;
    LV2_Atom_Sequence* out = nullptr;
    LV2_URID midiEvent = 0;
    LV2_URID sequence = 0;
};

LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features)
{
    // The feature list ends with a null pointer.
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_URID__map) != 0)
            continue;
        auto* map = static_cast<LV2_URID_Map*> ((*feature)->data);
        // A failed allocation gives the host null, not an exception thrown across the C interface.
        auto* copy = new (std::nothrow) Copy;
        if (copy != nullptr)
        {
            // Mapped once here, so that run compares integers and never calls the host's map.
            copy->midiEvent = map->map (map->handle, LV2_MIDI__MidiEvent);
            copy->sequence = map->map (map->handle, LV2_ATOM__Sequence);
        }
        return copy;
    }
    return nullptr;
}

void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    auto& copy = *static_cast<Copy*> (instance);
    if (port == 0)
        copy.in = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == 1)
        copy.out = static_cast<LV2_Atom_Sequence*> (data);
}

void run (LV2_Handle instance, uint32_t)
{
    auto& copy = *static_cast<Copy*> (instance);
    // Read before the clear: the host passes the port's capacity in this field, and clearing
    // overwrites it with the size of an empty sequence.
    const auto capacity = copy.out->atom.size;
    lv2_atom_sequence_clear (copy.out);
    copy.out->atom.type = copy.sequence;
    // Other event types are skipped. An event that no longer fits in the capacity is left out
    // whole, and the loop goes on to the next.
    LV2_ATOM_SEQUENCE_FOREACH (copy.in, event)
    if (event->body.type == copy.midiEvent)
        lv2_atom_sequence_append_event (copy.out, capacity, event);
}

void cleanup (LV2_Handle instance) { delete static_cast<Copy*> (instance); }

const void* extensionData (const char*) { return nullptr; }

// The two nulls are activate and deactivate, which LV2 lets a plug-in omit.
const LV2_Descriptor descriptor {
    "https://tonvale.example/benchmarks/copy", instantiate, connectPort, nullptr, run, nullptr, cleanup, extensionData,
};

} // namespace

// Hosts count up from index 0 until they get null, so this library offers one plug-in.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : nullptr; }
