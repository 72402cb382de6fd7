// SPDX-License-Identifier: GPL-3.0-or-later

#include "NoteRemapper.h"

#include <algorithm>

namespace tonvale
{

namespace
{

std::uint8_t dataByte (int value) noexcept { return static_cast<std::uint8_t> (std::min (value, 127)); }

std::uint8_t noteOffStatus (int channel) noexcept { return static_cast<std::uint8_t> (0x80 | channel); }

} // namespace

// A press and its retrigger for every event of a full block of short
// messages, with room to spare.
NoteRemapper::NoteRemapper()
    : output (8192, 65536)
{
    reset();
}

void NoteRemapper::reset() noexcept
{
    for (auto& channel : mappedNote)
        channel.fill (-1);
    for (auto& channel : soundingCount)
        channel.fill (0);
    limiter.reset();
}

void NoteRemapper::beginBlock()
{
    output.clear();
    outputCost = limiter.takeCarried (output);
}

const EventList& NoteRemapper::endBlock()
{
    limiter.limit (output, outputCost);
    return output;
}

bool NoteRemapper::isPress (const MidiEvent& event) noexcept
{
    return (event.data[0] & 0xF0) == 0x90 && event.numBytes >= 3 && event.data[2] != 0;
}

void NoteRemapper::addBypassed (const MidiEvent& event)
{
    if (isPress (event))
        press (event, event.data[1] & 0x7F);
    else
        addOther (event);
}

void NoteRemapper::press (const MidiEvent& event, std::optional<int> note)
{
    const int channel = event.data[0] & 0x0F;
    const int key = event.data[1] & 0x7F;

    // A key pressed again without a release first lets go of its note.
    if (mappedNote[(size_t) channel][(size_t) key] >= 0)
        releaseKey (channel, key, 0, event.position);

    if (! note.has_value())
        return;

    auto& count = soundingCount[(size_t) channel][(size_t) *note];

    // Another held key already sounds this note: retrigger it, so the
    // instrument sees one note-off for every note-on.
    if (count > 0)
    {
        const std::uint8_t off[] { noteOffStatus (channel), dataByte (*note), 0 };
        emit (off, 3, event.position);
    }

    ++count;
    mappedNote[(size_t) channel][(size_t) key] = *note;

    const std::uint8_t on[] { event.data[0], dataByte (*note), dataByte (event.data[2]) };
    emit (on, 3, event.position);
}

void NoteRemapper::releaseKey (int channel, int key, int releaseVelocity, int position)
{
    auto& mapped = mappedNote[(size_t) channel][(size_t) key];
    if (mapped < 0)
        return;

    const int note = mapped;
    mapped = -1;

    if (--soundingCount[(size_t) channel][(size_t) note] == 0)
    {
        const std::uint8_t off[] { noteOffStatus (channel), dataByte (note), dataByte (releaseVelocity) };
        emit (off, 3, position);
    }
}

void NoteRemapper::keyPressure (const MidiEvent& event)
{
    const int note = mappedNote[(size_t) (event.data[0] & 0x0F)][(size_t) (event.data[1] & 0x7F)];
    if (note >= 0)
    {
        const std::uint8_t pressure[] { event.data[0],
                                        dataByte (note),
                                        static_cast<std::uint8_t> (event.data[2] & 0x7F) };
        emit (pressure, 3, event.position);
    }
}

// Releases, key pressure, and everything that passes through.
void NoteRemapper::addOther (const MidiEvent& event)
{
    const auto* data = event.data;
    const int type = data[0] & 0xF0;
    const int channel = data[0] & 0x0F;

    if ((type == 0x80 || type == 0x90) && event.numBytes >= 3)
    {
        releaseKey (channel, data[1] & 0x7F, data[2], event.position);
        return;
    }

    if (type == 0xA0 && event.numBytes >= 3)
    {
        keyPressure (event);
        return;
    }

    // All Sound Off and All Notes Off silence the channel in the instrument,
    // so its tracking starts again from nothing.
    if (type == 0xB0 && event.numBytes >= 2 && (data[1] == 120 || data[1] == 123))
    {
        mappedNote[(size_t) channel].fill (-1);
        soundingCount[(size_t) channel].fill (0);
    }

    emit (data, event.numBytes, event.position);
}

void NoteRemapper::emit (const std::uint8_t* data, int numBytes, int position)
{
    output.add (data, numBytes, position);
    outputCost += limiter.getBudget().costOf (numBytes);
}

bool NoteRemapper::noteTablesAgree() const noexcept
{
    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        std::array<int, numNotes> keysPerNote {};
        for (const int note : mappedNote[channel])
        {
            if (note < -1 || note >= numNotes)
                return false;
            if (note >= 0)
                ++keysPerNote[(size_t) note];
        }

        if (keysPerNote != soundingCount[channel])
            return false;
    }
    return true;
}

} // namespace tonvale
