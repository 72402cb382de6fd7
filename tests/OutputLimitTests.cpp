// SPDX-License-Identifier: GPL-3.0-or-later

// Blocks whose output is more than the plug-in's format can carry: nothing
// that a note depends on is lost, continuous data keeps its right values, and
// what does not fit goes out in the next block.

#include "MidiTestHelpers.h"
#include "ProcessorFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{

using tonvale::test::addBytes;
using tonvale::test::addController;
using tonvale::test::addNoteOff;
using tonvale::test::addNoteOn;
using tonvale::test::Row;
using tonvale::test::rowsOf;
using Rows = std::vector<Row>;
using Wrapper = juce::AudioProcessor::WrapperType;

std::unique_ptr<TonvaleProcessor> preparedAs (Wrapper type)
{
    auto processor = tonvale::test::makeProcessorAs (type);
    processor->prepareToPlay (48000.0, 8192);
    return processor;
}

Rows process (TonvaleProcessor& processor, juce::MidiBuffer midi, int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    processor.processBlock (audio, midi);
    EXPECT_TRUE (processor.getRemapper().noteTablesAgree());
    return rowsOf (midi);
}

int costOf (const Rows& rows, const tonvale::OutputBudget& budget)
{
    int cost = 0;
    for (const auto& row : rows)
        cost += budget.costOf ((int) row.bytes.size());
    return cost;
}

// A press of one key again and again without a release: each press after the
// first sends the old note's note-off and a new note-on, and no thinning can
// shorten that.
juce::MidiBuffer repeatedPresses (int count, int numSamples)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
        addNoteOn (midi, 1, 64, 1 + i % 127, i * numSamples / count);
    return midi;
}

Rows withoutPositions (Rows rows)
{
    for (auto& row : rows)
        row.position = 0;
    return rows;
}

struct BudgetCase
{
    const char* name;
    Wrapper wrapper;
    tonvale::OutputBudget budget;
};

// The JUCE processor runs as VST3 alone; the LV2 plug-in's budget, in bytes,
// is tested through its own run() (tests/lv2).
const BudgetCase budgetCases[] {
    { "VST3", juce::AudioProcessor::wrapperType_VST3, tonvale::OutputBudget::vst3() },
};

// The most events of three bytes that a block of the format carries.
int shortEventsPerBlock (const tonvale::OutputBudget& budget) { return budget.capacity / budget.costOf (3); }

TEST (OutputLimit, ABlockThatFitsPassesExactlyAsWithoutALimit)
{
    for (const auto& format : budgetCases)
    {
        SCOPED_TRACE (format.name);
        auto limited = preparedAs (format.wrapper);
        auto unlimited = preparedAs (juce::AudioProcessor::wrapperType_Standalone);

        // Exactly full: controllers and pitch bend that thinning would drop,
        // interleaved with repeated presses. The first press makes one event,
        // each later one an off and an on.
        const int capacity = shortEventsPerBlock (format.budget);
        const int rounds = capacity / 4;
        juce::MidiBuffer midi;
        for (int i = 0; i < rounds; ++i)
        {
            addController (midi, 1 + i % 16, 74, i % 128, i);
            addBytes (midi, { 0xE0, i % 128, 64 }, i);
            addNoteOn (midi, 1, 60, 100, i);
        }
        for (int events = 4 * rounds - 1; events < capacity; ++events)
            addController (midi, 2, 1, events % 128, 8000);

        const auto expected = process (*unlimited, midi, 8192);
        ASSERT_EQ (costOf (expected, format.budget), capacity * format.budget.costOf (3));
        EXPECT_EQ (process (*limited, midi, 8192), expected);
        EXPECT_FALSE (limited->getRemapper().hasCarried());
    }
}

TEST (OutputLimit, NotesThatDoNotFitGoFirstInTheNextBlockInTheirOrder)
{
    for (const auto& format : budgetCases)
    {
        SCOPED_TRACE (format.name);
        auto limited = preparedAs (format.wrapper);
        auto unlimited = preparedAs (juce::AudioProcessor::wrapperType_Standalone);

        const int capacity = shortEventsPerBlock (format.budget);
        const auto dense = repeatedPresses (capacity, 8192); // twice what fits, less one
        const auto all = process (*unlimited, dense, 8192);
        ASSERT_EQ ((int) all.size(), 2 * capacity - 1);

        const auto first = process (*limited, dense, 8192);
        ASSERT_LE (costOf (first, format.budget), format.budget.capacity);
        EXPECT_EQ (first, Rows (all.begin(), all.begin() + (long) first.size()));
        EXPECT_TRUE (limited->getRemapper().hasCarried());

        // The next block's own events come after the held-back ones.
        juce::MidiBuffer next;
        addNoteOff (next, 1, 64, 30, 7);
        const auto second = process (*limited, next, 512);
        auto expectedSecond = withoutPositions (Rows (all.begin() + (long) first.size(), all.end()));
        expectedSecond.push_back (tonvale::test::noteOff (1, 63, 30, 7));
        EXPECT_EQ (second, expectedSecond);
        EXPECT_FALSE (limited->getRemapper().hasCarried());
    }
}

// Ardour prepares a VST3 plug-in again at each bounce's start and end: the
// events held back for the next block, note-offs among them, still go out.
TEST (OutputLimit, WhatWasHeldBackGoesOutAfterTheHostPreparesAgain)
{
    auto limited = preparedAs (juce::AudioProcessor::wrapperType_VST3);
    auto unlimited = preparedAs (juce::AudioProcessor::wrapperType_Standalone);
    const auto dense = repeatedPresses (shortEventsPerBlock (tonvale::OutputBudget::vst3()), 512);
    const auto all = process (*unlimited, dense, 512);

    auto out = process (*limited, dense, 512);
    ASSERT_TRUE (limited->getRemapper().hasCarried());
    limited->releaseResources();
    limited->prepareToPlay (48000.0, 8192);
    const auto next = process (*limited, {}, 8192);
    EXPECT_FALSE (limited->getRemapper().hasCarried());

    out.insert (out.end(), next.begin(), next.end());
    EXPECT_EQ (withoutPositions (out), withoutPositions (all));
}

// Ardour's MIDI buffer for a cycle, as it takes a VST3 plug-in's output
// (MidiBuffer::push_back): an 8-byte time, a 4-byte type and the message,
// stored rounded up to the alignment. An event whose end, unrounded, would
// reach the buffer's size is dropped, and the next one is tried.
struct HostMidiBuffer
{
    const char* architecture;
    int alignment;
    int bytes;
};

const HostMidiBuffer ardourBuffers[] {
    { "Ardour on x86-64", 1, 8192 },
    { "Ardour on arm64", 4, 8192 },
};

Rows keptBy (const HostMidiBuffer& buffer, const Rows& rows)
{
    Rows kept;
    int used = 0;
    for (const auto& row : rows)
    {
        const int size = 12 + (int) row.bytes.size();
        if (used + size >= buffer.bytes)
            continue;
        used += (size + buffer.alignment - 1) / buffer.alignment * buffer.alignment;
        kept.push_back (row);
    }
    return kept;
}

// Blocks far fuller than a host's buffer, of short messages alone and mixed
// with two-byte messages and system exclusive of every length: every block
// Tonvale sends fits whole, on either architecture, and fills the buffer to
// within an event of what arm64 takes.
TEST (OutputLimit, EveryVst3BlockFitsArdoursMidiBufferOnEitherArchitecture)
{
    for (const bool mixed : { false, true })
    {
        SCOPED_TRACE (mixed ? "mixed sizes" : "short messages");
        std::mt19937 rng (mixed ? 2u : 1u);
        auto uniform = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

        juce::MidiBuffer midi;
        for (int i = 0; i < 1500; ++i)
        {
            const int position = i * 8192 / 1500;
            const int kind = mixed ? uniform (0, 9) : 0;
            if (kind < 6)
                addNoteOn (midi, 1 + i % 16, 64, 1 + i % 127, position);
            else if (kind < 9)
                addBytes (midi, { 0xC0 | (i % 16), i % 128 }, position);
            else
            {
                std::vector<int> sysex { 0xF0 };
                for (int n = uniform (0, 40); n > 0; --n)
                    sysex.push_back (uniform (0, 127));
                sysex.push_back (0xF7);
                addBytes (midi, sysex, position);
            }
        }

        auto limited = preparedAs (juce::AudioProcessor::wrapperType_VST3);
        auto unlimited = preparedAs (juce::AudioProcessor::wrapperType_Standalone);
        const auto all = process (*unlimited, midi, 8192);

        // The fixture shows the fault: without the budget, Ardour would cut.
        for (const auto& buffer : ardourBuffers)
            ASSERT_LT (keptBy (buffer, all).size(), all.size()) << buffer.architecture;

        std::vector<Rows> blocks { process (*limited, midi, 8192) };
        while (limited->getRemapper().hasCarried())
            blocks.push_back (process (*limited, {}, 8192));

        Rows out;
        for (const auto& block : blocks)
        {
            for (const auto& buffer : ardourBuffers)
                EXPECT_EQ (keptBy (buffer, block), block) << buffer.architecture;
            out.insert (out.end(), block.begin(), block.end());
        }
        EXPECT_EQ (withoutPositions (out), withoutPositions (all));

        if (! mixed)
        {
            // arm64's buffer takes 512 three-byte events; the budget, which
            // keeps below the buffer's size, one fewer.
            const auto& arm64 = ardourBuffers[1];
            EXPECT_EQ (blocks.front().size() + 1, (size_t) (arm64.bytes / 16));
        }
    }
}

// Everything that a note, a program or an instrument's mode depends on. The
// test's own reading, so that it does not share the limiter's mistakes.
bool mustStay (const Row& row, std::map<int, bool>& switchOn)
{
    const int type = row.bytes[0] & 0xF0;
    if (row.bytes.size() != 3 && ! (type == 0xD0 && row.bytes.size() == 2))
        return true;
    if (type == 0xE0 || type == 0xD0)
        return false;
    if (type != 0xB0)
        return true;

    const int controller = row.bytes[1];
    if (controller >= 120 || controller == 6 || controller == 38 || (controller >= 96 && controller <= 101))
        return true;
    if (controller >= 64 && controller <= 69)
    {
        const int key = (row.bytes[0] & 0x0F) * 128 + controller;
        const bool on = row.bytes[2] >= 64;
        const auto found = switchOn.find (key);
        switchOn[key] = on;
        return found == switchOn.end() || found->second != on;
    }
    return false;
}

// The value of every continuous stream: per channel, 128 controllers,
// pressure and both bytes of pitch bend; -1 where none has come yet.
using Values = std::vector<int>;

Values noValues() { return Values (16 * 131, -1); }

void apply (Values& values, const Row& row)
{
    const int type = row.bytes[0] & 0xF0;
    const size_t base = (size_t) (row.bytes[0] & 0x0F) * 131;
    if (type == 0xB0 && row.bytes.size() == 3)
        values[base + (size_t) row.bytes[1]] = row.bytes[2];
    else if (type == 0xD0 && row.bytes.size() == 2)
        values[base + 128] = row.bytes[1];
    else if (type == 0xE0 && row.bytes.size() == 3)
    {
        values[base + 129] = row.bytes[1];
        values[base + 130] = row.bytes[2];
    }
}

// Reads a stream up to each event that must stay, with the values of every
// stream as that event goes out.
class KeptEvents
{
public:
    explicit KeptEvents (const Rows& r)
        : rows (r)
    {
    }

    const Row* next()
    {
        while (index < rows.size())
        {
            const auto& row = rows[index++];
            const bool stays = mustStay (row, switchOn);
            apply (values, row);
            if (stays)
                return &row;
        }
        return nullptr;
    }

    Values values = noValues();

private:
    const Rows& rows;
    size_t index = 0;
    std::map<int, bool> switchOn;
};

TEST (OutputLimit, ThinningKeepsEveryNoteAndTheRightValuesAtEachOfThem)
{
    for (const auto& format : budgetCases)
    {
        for (unsigned seed = 1; seed <= 4; ++seed)
        {
            SCOPED_TRACE (testing::Message() << format.name << " seed " << seed);
            std::mt19937 rng (seed);
            auto uniform = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

            auto limited = preparedAs (format.wrapper);
            auto unlimited = preparedAs (juce::AudioProcessor::wrapperType_Standalone);

            // Mostly expression on a few channels, with notes, switches,
            // parameter numbers, programs and system exclusive among it.
            const int numSamples = 8192;
            const int count = shortEventsPerBlock (format.budget) * uniform (2, 3);
            juce::MidiBuffer midi;
            for (int i = 0; i < count; ++i)
            {
                const int position = i * numSamples / count;
                const int channel = uniform (0, 3);
                const int kind = uniform (0, 99);
                if (kind < 30)
                    addBytes (midi, { 0xE0 | channel, uniform (0, 127), uniform (0, 127) }, position);
                else if (kind < 50)
                    addBytes (midi, { 0xD0 | channel, uniform (0, 127) }, position);
                else if (kind < 80)
                    addBytes (midi,
                              { 0xB0 | channel, uniform (0, 1) == 0 ? 74 : uniform (0, 127), uniform (0, 127) },
                              position);
                else if (kind < 86)
                    addBytes (midi, { 0xB0 | channel, 64 + uniform (0, 5), uniform (0, 127) }, position);
                else if (kind < 92)
                    addNoteOn (midi, channel + 1, uniform (48, 84), uniform (1, 127), position);
                else if (kind < 97)
                    addNoteOff (midi, channel + 1, uniform (48, 84), 0, position);
                else if (kind < 98)
                    addBytes (midi, { 0xC0 | channel, uniform (0, 127) }, position);
                else if (kind < 99)
                    addBytes (midi, { 0xF0, uniform (0, 127), 0x01, 0x02, 0xF7 }, position);
                else
                    addBytes (midi, { 0xB0 | channel, 100 + uniform (0, 1), uniform (0, 127) }, position);
            }

            const auto all = process (*unlimited, midi, numSamples);
            auto out = process (*limited, midi, numSamples);
            EXPECT_LE (costOf (out, format.budget), format.budget.capacity);
            while (limited->getRemapper().hasCarried())
            {
                const auto next = process (*limited, {}, numSamples);
                ASSERT_FALSE (next.empty());
                EXPECT_LE (costOf (next, format.budget), format.budget.capacity);
                out.insert (out.end(), next.begin(), next.end());
            }

            EXPECT_LT (out.size(), all.size());
            KeptEvents expected (all), actual (out);
            for (int i = 0;; ++i)
            {
                const auto* wanted = expected.next();
                const auto* got = actual.next();
                ASSERT_EQ (got == nullptr, wanted == nullptr) << "kept event " << i;
                if (wanted == nullptr)
                    break;
                ASSERT_EQ (got->bytes, wanted->bytes) << "kept event " << i;
                ASSERT_EQ (actual.values, expected.values) << "values at kept event " << i << " " << *wanted;
            }

            auto lastExpected = noValues(), lastActual = noValues();
            for (const auto& row : all)
                apply (lastExpected, row);
            for (const auto& row : out)
                apply (lastActual, row);
            EXPECT_EQ (lastActual, lastExpected) << "values at the end of the block";
        }
    }
}

// An expressive controller: each sounding note on a channel of its own (2 to
// 16), with its own pitch bend, pressure and timbre (controller 74).
juce::MidiBuffer mpeBlock (int numSamples, int pointsPerChannel)
{
    juce::MidiBuffer midi;
    for (int channel = 2; channel <= 16; ++channel)
    {
        addNoteOn (midi, channel, 48 + channel, 90, channel);
        for (int i = 0; i < pointsPerChannel; ++i)
        {
            const int position = juce::jmin (numSamples - 1, 20 + i * (numSamples - 40) / pointsPerChannel);
            addBytes (midi, { 0xE0 + channel - 1, (i * 7 + channel) % 128, 64 + (i + channel) % 32 }, position);
            addBytes (midi, { 0xD0 + channel - 1, (i * 3 + channel) % 128 }, position);
            addController (midi, channel, 74, (i * 5 + channel) % 128, position);
        }
        addNoteOff (midi, channel, 48 + channel, 40, numSamples - 1);
    }
    return midi;
}

TEST (OutputLimit, ExpressionOfAnMpeControllerFollowsEachNoteOnItsChannel)
{
    // Light enough to pass untouched, and far too dense for one block.
    for (const int pointsPerChannel : { 10, 200 })
    {
        for (const auto& format : budgetCases)
        {
            SCOPED_TRACE (testing::Message() << format.name << ", " << pointsPerChannel << " points a channel");
            auto processor = preparedAs (format.wrapper);
            const auto midi = mpeBlock (8192, pointsPerChannel);
            const auto in = rowsOf (midi);

            auto out = process (*processor, midi, 8192);
            ASSERT_FALSE (processor->getRemapper().hasCarried());

            auto lastIn = noValues(), lastOut = noValues();
            for (const auto& row : in)
                apply (lastIn, row);
            for (const auto& row : out)
                apply (lastOut, row);
            EXPECT_EQ (lastOut, lastIn);

            // C minor on the white keys: each channel's note rewritten there.
            for (int channel = 2; channel <= 16; ++channel)
            {
                const int key = 48 + channel;
                const auto note = tonvale::mapKey (key, 0, tonvale::scales()[1], tonvale::Layout::whiteKeys, 0);
                Rows notes;
                for (const auto& row : out)
                    if ((row.bytes[0] & 0x0F) == channel - 1 && (row.bytes[0] & 0xE0) == 0x80)
                        notes.push_back (row);
                if (! note.has_value())
                {
                    EXPECT_TRUE (notes.empty()) << "channel " << channel;
                    continue;
                }
                EXPECT_EQ (notes,
                           (Rows { tonvale::test::noteOn (channel, *note, 90, channel),
                                   tonvale::test::noteOff (channel, *note, 40, 8191) }))
                    << "channel " << channel;
            }

            if (pointsPerChannel == 10)
            {
                // Untouched: everything that is not a note, as it came.
                Rows expression, passed;
                for (const auto& row : in)
                    if ((row.bytes[0] & 0xE0) != 0x80)
                        expression.push_back (row);
                for (const auto& row : out)
                    if ((row.bytes[0] & 0xE0) != 0x80)
                        passed.push_back (row);
                EXPECT_EQ (passed, expression);
            }
            else
            {
                EXPECT_LE (costOf (out, format.budget), format.budget.capacity);
            }
        }
    }
}

} // namespace
