// SPDX-License-Identifier: GPL-3.0-or-later

// Blocks whose output is more than a format carries, through the built
// bundles in JUCE's own hosting code: every note arrives, in its order, and
// every controller ends at its last value. JUCE's VST3 hosting passes at most
// one value per controller and block into the plug-in, so there the output is
// over-full with notes; LV2 passes every point, so there the controllers
// crowd it too.

#include "HostingHelpers.h"
#include "MidiTestHelpers.h"
#include "MusicModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>

namespace
{

using tonvale::test::addBytes;
using tonvale::test::addController;
using tonvale::test::addNoteOff;
using tonvale::test::addNoteOn;
using tonvale::test::noteOff;
using tonvale::test::noteOn;
using tonvale::test::Row;
using Rows = std::vector<Row>;

bool isNote (const Row& row) { return (row.bytes[0] & 0xE0) == 0x80; }

// The last value of every continuous stream: status byte and controller (-1
// for pitch bend and pressure) to the data bytes.
std::map<std::pair<int, int>, std::vector<int>> lastValues (const Rows& rows)
{
    std::map<std::pair<int, int>, std::vector<int>> values;
    for (const auto& row : rows)
    {
        const int type = row.bytes[0] & 0xF0;
        if (type == 0xB0 && row.bytes.size() == 3)
            values[{ row.bytes[0], row.bytes[1] }] = { row.bytes[2] };
        else if (type == 0xD0 || type == 0xE0)
            values[{ row.bytes[0], -1 }] = std::vector<int> (row.bytes.begin() + 1, row.bytes.end());
    }
    return values;
}

Rows notesOf (const Rows& rows)
{
    Rows notes;
    for (const auto& row : rows)
        if (isNote (row))
            notes.push_back (row);
    return notes;
}

class HostedDenseMidi : public ::testing::TestWithParam<std::string>
{
protected:
    bool isLv2() const { return GetParam() == "LV2"; }

    std::unique_ptr<juce::AudioPluginInstance> load (int blockSize)
    {
        auto instance =
            isLv2() ? tonvale::test::loadLv2 (48000.0, blockSize) : tonvale::test::loadBundle (48000.0, blockSize);
        if (instance != nullptr)
            instance->prepareToPlay (48000.0, blockSize);
        return instance;
    }

    // The block, then empty blocks until one comes back empty: what the
    // plug-in held back from a full block goes out in those.
    static Rows play (juce::AudioPluginInstance& instance, juce::MidiBuffer midi, int blockSize)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        instance.processBlock (audio, midi);
        auto rows = tonvale::test::rowsOf (midi);

        for (int i = 0; i < 8; ++i)
        {
            juce::MidiBuffer next;
            instance.processBlock (audio, next);
            if (next.isEmpty())
                return rows;
            const auto more = tonvale::test::rowsOf (next);
            rows.insert (rows.end(), more.begin(), more.end());
        }
        ADD_FAILURE() << "the plug-in is still sending after eight empty blocks";
        return rows;
    }
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedDenseMidi, ::testing::Values ("VST3", "LV2"));

// Key 64 pressed again and again without a release, with a velocity of its
// own each time, all of it in the last part of the block: every press after
// the first ends the note before and starts it again.
void addPresses (juce::MidiBuffer& midi, Rows& expected, int count, int from, int blockSize)
{
    for (int i = 0; i < count; ++i)
    {
        const int position = from + i * (blockSize - from) / count;
        const int velocity = 1 + i % 127;
        addNoteOn (midi, 1, 64, velocity, position);
        if (i > 0)
            expected.push_back (noteOff (1, 63, 0, position));
        expected.push_back (noteOn (1, 63, velocity, position));
    }
}

TEST_P (HostedDenseMidi, EveryNoteAndTheLastValueOfEveryControllerArriveAtEveryBlockSize)
{
    for (const int blockSize : { 64, 512, 2048, 8192 })
    {
        SCOPED_TRACE (blockSize);
        auto instance = load (blockSize);
        ASSERT_NE (instance, nullptr);

        juce::MidiBuffer midi;
        Rows expectedNotes;
        if (isLv2())
        {
            // Expression on fifteen channels at many points in the first half,
            // then 1200 presses: 3500 events out, room for about 2700.
            for (int i = 0; i < 1100; ++i)
            {
                const int channel = 2 + i % 15;
                const int position = i * (blockSize / 2) / 1100;
                if (i % 3 == 0)
                    addController (midi, channel, 74, i % 128, position);
                else if (i % 3 == 1)
                    addBytes (midi, { 0xE0 + channel - 1, i % 128, (i / 3) % 128 }, position);
                else
                    addBytes (midi, { 0xD0 + channel - 1, i % 128 }, position);
            }
            addPresses (midi, expectedNotes, 1200, blockSize / 2, blockSize);
        }
        else
        {
            // A thousand controllers, each once, then 700 presses: 2400
            // events out, room for 511 a block.
            for (int channel = 1; channel <= 16; ++channel)
            {
                for (int controller = 1; controller <= 62; ++controller)
                    addController (midi, channel, controller, (channel * 7 + controller) % 128, 0);
                addBytes (midi, { 0xE0 + channel - 1, 0, channel * 4 }, 0);
            }
            addPresses (midi, expectedNotes, 700, blockSize / 4, blockSize);
        }

        const auto in = tonvale::test::rowsOf (midi);
        const auto out = play (*instance, midi, blockSize);
        ASSERT_EQ (notesOf (out).size(), expectedNotes.size());
        auto positionsDropped = [] (Rows rows)
        {
            for (auto& row : rows)
                row.position = 0;
            return rows;
        };
        // Notes held back for the next block go out at its start.
        EXPECT_EQ (positionsDropped (notesOf (out)), positionsDropped (expectedNotes));
        EXPECT_EQ (lastValues (out), lastValues (in));
        instance->releaseResources();
    }
}

// Ardour prepares a VST3 plug-in again at each bounce's start and end while
// keys are held: every white key on every channel pressed in one block, more
// than one VST3 block carries, then the host prepares again before the
// releases. Every note that went out ends, and nothing is left sounding.
TEST_P (HostedDenseMidi, NotesHeldWhileTheHostPreparesAgainStillEnd)
{
    // JUCE's LV2 hosting makes a new instance at every prepareToPlay, which
    // no plug-in could carry keys across; tests/lv2 activates one instance
    // again through lilv.
    if (isLv2())
        GTEST_SKIP() << "JUCE's LV2 hosting instantiates the plug-in anew";

    constexpr int blockSize = 8192;
    auto instance = load (blockSize);
    ASSERT_NE (instance, nullptr);

    juce::MidiBuffer presses, releases;
    int whiteKeys = 0;
    for (int key = 0; key < 128; ++key)
    {
        if (juce::MidiMessage::isMidiNoteBlack (key))
            continue;
        ++whiteKeys;
        for (int channel = 1; channel <= 16; ++channel)
        {
            addNoteOn (presses, channel, key, 100, key * 8);
            addNoteOff (releases, channel, key, 0, key * 8);
        }
    }

    juce::AudioBuffer<float> audio (2, blockSize);
    instance->processBlock (audio, presses);
    auto out = tonvale::test::rowsOf (presses);
    instance->releaseResources();
    instance->prepareToPlay (48000.0, blockSize);
    const auto after = play (*instance, releases, blockSize);
    out.insert (out.end(), after.begin(), after.end());

    std::map<std::pair<int, int>, int> sounding;
    int ons = 0;
    for (const auto& row : notesOf (out))
    {
        auto& count = sounding[{ row.bytes[0] & 0x0F, row.bytes[1] }];
        if ((row.bytes[0] & 0xF0) == 0x90)
        {
            ++ons;
            EXPECT_EQ (++count, 1) << row;
        }
        else
        {
            EXPECT_EQ (--count, 0) << row;
        }
    }
    // Keys beyond the top of the range play nothing.
    EXPECT_GT (ons, 15 * whiteKeys);
    for (const auto& [note, count] : sounding)
        EXPECT_EQ (count, 0) << "channel " << note.first + 1 << " note " << note.second;
    instance->releaseResources();
}

// An expressive controller: a note on each of channels 2 to 16, each with its
// own pitch bend, pressure and timbre (controller 74) following the finger.
TEST_P (HostedDenseMidi, ExpressionOfAnMpeControllerStaysWithItsNote)
{
    // JUCE's VST3 hosting passes one value per controller and block, and its LV2
    // hosting gives the plug-in's input as much room as its output, so a
    // block too dense for the output cannot come in through either: that is
    // tested in-process and in a DAW's bounce.
    for (const int pointsPerChannel : { 20, 40 })
    {
        SCOPED_TRACE (pointsPerChannel);
        constexpr int blockSize = 8192;
        auto instance = load (blockSize);
        ASSERT_NE (instance, nullptr);

        juce::MidiBuffer midi;
        Rows expectedNotes;
        for (int channel = 2; channel <= 16; ++channel)
        {
            addNoteOn (midi, channel, 48 + channel, 90, channel);
            for (int i = 0; i < pointsPerChannel; ++i)
            {
                const int position = 20 + i * (blockSize - 40) / pointsPerChannel;
                addBytes (midi, { 0xE0 + channel - 1, (i * 7 + channel) % 128, 64 + (i + channel) % 32 }, position);
                addBytes (midi, { 0xD0 + channel - 1, (i * 3 + channel) % 128 }, position);
                addController (midi, channel, 74, (i * 5 + channel) % 128, position);
            }
            addNoteOff (midi, channel, 48 + channel, 40, blockSize - 1);
        }
        const auto in = tonvale::test::rowsOf (midi);
        const auto out = play (*instance, midi, blockSize);

        // C minor on the white keys; a black key plays nothing.
        for (int channel = 2; channel <= 16; ++channel)
        {
            SCOPED_TRACE (channel);
            Rows notes;
            for (const auto& row : notesOf (out))
                if ((row.bytes[0] & 0x0F) == channel - 1)
                    notes.push_back (row);

            const auto note = tonvale::mapKey (48 + channel, 0, tonvale::scales()[1], tonvale::Layout::whiteKeys, 0);
            if (! note.has_value())
            {
                EXPECT_TRUE (notes.empty());
                continue;
            }
            EXPECT_EQ (notes,
                       (Rows { noteOn (channel, *note, 90, channel), noteOff (channel, *note, 40, blockSize - 1) }));
        }
        EXPECT_EQ (lastValues (out), lastValues (in));

        // LV2 passes every point of a block that fits, untouched.
        if (isLv2() && pointsPerChannel == 20)
        {
            Rows expression, passed;
            for (const auto& row : in)
                if (! isNote (row))
                    expression.push_back (row);
            for (const auto& row : out)
                if (! isNote (row))
                    passed.push_back (row);
            EXPECT_EQ (passed, expression);
        }
        instance->releaseResources();
    }
}

} // namespace
