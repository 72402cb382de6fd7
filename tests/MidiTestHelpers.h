// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Small helpers shared by the in-process and the hosted tests: building MIDI
// buffers and reading them back as (position, bytes) rows that gtest prints.

#include "MidiRows.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tonvale::test
{

inline std::vector<Row> rowsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Row> rows;
    for (const auto event : buffer)
        rows.push_back ({ event.samplePosition, std::vector<int> (event.data, event.data + event.numBytes) });
    return rows;
}

// Raw bytes, so that tests can also send what a well-behaved host would not.
inline void addBytes (juce::MidiBuffer& buffer, std::vector<int> bytes, int position)
{
    std::vector<juce::uint8> raw (bytes.begin(), bytes.end());
    buffer.addEvent (raw.data(), static_cast<int> (raw.size()), position);
}

// Channels are 1 to 16, as a musician counts them.
inline void addNoteOn (juce::MidiBuffer& buffer, int channel, int note, int velocity, int position)
{
    addBytes (buffer, { 0x90 + channel - 1, note, velocity }, position);
}

inline void addNoteOff (juce::MidiBuffer& buffer, int channel, int note, int velocity, int position)
{
    addBytes (buffer, { 0x80 + channel - 1, note, velocity }, position);
}

inline void addController (juce::MidiBuffer& buffer, int channel, int controller, int value, int position)
{
    addBytes (buffer, { 0xB0 + channel - 1, controller, value }, position);
}

} // namespace tonvale::test
