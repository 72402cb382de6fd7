// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace tonvale
{

// Adds events to a juce::MidiBuffer exactly as its addEvent does, but appends
// an event at or after the last one straight onto the end of the buffer's
// bytes, where addEvent walks from the first event to find the place. Filling
// a buffer in time order so costs time linear in its events.
//
// The buffer's layout is the framework's own: per event a 32-bit sample
// position, a 16-bit size and the message's bytes, with the size measured as
// addEvent measures it. Its test compares every byte with addEvent's.
class MidiBufferWriter
{
public:
    explicit MidiBufferWriter (juce::MidiBuffer& target);

    // The same result as target.addEvent (data, maxBytes, position).
    bool add (const juce::uint8* data, int maxBytes, int position);

    // The bytes of a message that addEvent keeps: a system-exclusive message
    // up to its end marker, a meta event its stated length, any other message
    // its status byte's length; 0 for one that starts with a data byte.
    static int eventLength (const juce::uint8* data, int maxBytes) noexcept;

private:
    juce::MidiBuffer& buffer;
    int lastPosition = std::numeric_limits<int>::min();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiBufferWriter)
};

} // namespace tonvale
