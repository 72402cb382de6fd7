// SPDX-License-Identifier: GPL-3.0-or-later

#include "MidiBufferWriter.h"

#include <cstring>

namespace tonvale
{

MidiBufferWriter::MidiBufferWriter (juce::MidiBuffer& target)
    : buffer (target)
{
    if (! buffer.isEmpty())
        lastPosition = buffer.getLastEventTime();
}

int MidiBufferWriter::eventLength (const juce::uint8* data, int maxBytes) noexcept
{
    if (maxBytes <= 0)
        return 0;

    const int first = data[0];

    // Channel messages, most of any block: two bytes for program change and
    // channel pressure, three for the rest.
    if (first >= 0x80 && first < 0xF0)
        return juce::jmin (maxBytes, (first & 0xE0) == 0xC0 ? 2 : 3);

    if (first == 0xF0 || first == 0xF7)
    {
        int length = 1;
        while (length < maxBytes)
            if (data[length++] == 0xF7)
                break;
        return length;
    }

    if (first == 0xFF)
    {
        if (maxBytes == 1)
            return 1;
        const auto stated = juce::MidiMessage::readVariableLengthValue (data + 1, maxBytes - 1);
        return juce::jmin (maxBytes, stated.value + 2 + stated.bytesUsed);
    }

    if (first >= 0x80)
        return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) first));

    return 0;
}

bool MidiBufferWriter::add (const juce::uint8* data, int maxBytes, int position)
{
    const int numBytes = eventLength (data, maxBytes);
    if (numBytes <= 0)
        return true;
    if (numBytes > std::numeric_limits<juce::uint16>::max())
        return false;

    // An event earlier than the last one belongs among them.
    if (position < lastPosition)
        return buffer.addEvent (data, maxBytes, position);

    // The header and the message in one copy, for messages of a few bytes.
    constexpr int header = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    constexpr int inOneCopy = 16;
    juce::uint8 event[header + inOneCopy];
    juce::writeUnaligned<juce::int32> (event, position);
    juce::writeUnaligned<juce::uint16> (event + sizeof (juce::int32), static_cast<juce::uint16> (numBytes));

    if (numBytes <= inOneCopy)
    {
        std::memcpy (event + header, data, (size_t) numBytes);
        buffer.data.addArray (&event[0], header + numBytes);
    }
    else
    {
        buffer.data.addArray (&event[0], header);
        buffer.data.addArray (data, numBytes);
    }

    lastPosition = position;
    return true;
}

} // namespace tonvale
