// SPDX-License-Identifier: GPL-3.0-or-later

// The writer fills a juce::MidiBuffer byte for byte as addEvent does, for
// every kind of message and every number of events up to more than the
// largest block, so that a change of the framework's layout fails here.

#include "MidiBufferWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Message
{
    const char* what;
    std::vector<juce::uint8> bytes;
};

// Longer than the writer copies together with its header.
std::vector<juce::uint8> longSysex()
{
    std::vector<juce::uint8> bytes (40, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// What a block may hold, and what addEvent trims or refuses.
const std::vector<Message>& messages()
{
    static const std::vector<Message> table {
        { "note-on", { 0x91, 60, 100 } },
        { "program change", { 0xC3, 7 } },
        { "channel pressure", { 0xD4, 70 } },
        { "pitch bend", { 0xE5, 0, 64 } },
        { "song position", { 0xF2, 1, 2 } },
        { "song select", { 0xF3, 4 } },
        { "long system exclusive", longSysex() },
        { "clock", { 0xF8 } },
        { "system exclusive", { 0xF0, 1, 2, 3, 4, 5, 0xF7 } },
        { "system exclusive cut at its first end", { 0xF0, 1, 0xF7, 2, 0xF7 } },
        { "system exclusive without an end", { 0xF0, 1, 2, 3 } },
        { "an end marker alone", { 0xF7, 9, 9 } },
        { "meta event", { 0xFF, 0x51, 3, 7, 0xA1, 0x20 } },
        { "meta event trimmed to its stated length", { 0xFF, 0x01, 5, 6, 7, 8 } },
        { "lone meta status", { 0xFF } },
        { "note-on with a byte too many", { 0x92, 60, 100, 5 } },
        { "note-on with a byte too few", { 0x93, 60 } },
        { "a data byte first", { 0x40, 60, 100 } },
    };
    return table;
}

// Positions in time order with ties, and now and then one that goes back.
int positionOf (int index)
{
    if (index % 97 == 50)
        return index / 3 - 40;
    return index / 3;
}

TEST (MidiBufferWriter, EveryPrefixOfALargeBlockIsByteForByteWhatAddEventMakes)
{
    constexpr int numEvents = 4500;
    const auto& table = messages();

    juce::MidiBuffer placed, written;
    tonvale::MidiBufferWriter writer (written);

    for (int i = 0; i < numEvents; ++i)
    {
        const auto& message = table[(size_t) i % table.size()];
        const int numBytes = (int) message.bytes.size();
        const int position = positionOf (i);

        const bool placedOk = placed.addEvent (message.bytes.data(), numBytes, position);
        const bool writtenOk = writer.add (message.bytes.data(), numBytes, position);

        ASSERT_EQ (writtenOk, placedOk) << message.what << ", event " << i;
        ASSERT_EQ (written.data, placed.data) << message.what << ", event " << i << " at " << position;
    }
    EXPECT_EQ (written.getNumEvents(), placed.getNumEvents());
}

TEST (MidiBufferWriter, ContinuesABufferThatAlreadyHoldsEvents)
{
    const juce::uint8 early[] { 0x90, 60, 1 };
    const juce::uint8 late[] { 0x90, 62, 1 };

    juce::MidiBuffer placed, written;
    for (auto* buffer : { &placed, &written })
    {
        buffer->addEvent (early, 3, 10);
        buffer->addEvent (late, 3, 30);
    }

    tonvale::MidiBufferWriter writer (written);
    for (const int position : { 20, 30, 40 })
    {
        placed.addEvent (early, 3, position);
        writer.add (early, 3, position);
        EXPECT_EQ (written.data, placed.data) << "at " << position;
    }
}

TEST (MidiBufferWriter, RefusesWhatAddEventRefuses)
{
    std::vector<juce::uint8> huge (70000, 0x11);
    huge.front() = 0xF0;
    huge.back() = 0xF7;

    juce::MidiBuffer placed, written;
    tonvale::MidiBufferWriter writer (written);
    EXPECT_FALSE (placed.addEvent (huge.data(), (int) huge.size(), 0));
    EXPECT_FALSE (writer.add (huge.data(), (int) huge.size(), 0));
    EXPECT_TRUE (written.isEmpty());

    // Empty and data-first messages are skipped, and report success.
    const juce::uint8 data[] { 0x40 };
    EXPECT_TRUE (writer.add (data, 1, 0));
    EXPECT_TRUE (writer.add (data, 0, 0));
    EXPECT_TRUE (written.isEmpty());
}

} // namespace
