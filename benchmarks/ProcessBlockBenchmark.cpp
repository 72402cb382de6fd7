// SPDX-License-Identifier: GPL-3.0-or-later

// The plug-in's costs, each beside a reference measured in the same run.
//
// processBlock against a bare pass-through that iterates the block, appends
// every event to a scratch buffer and swaps, in the same binary. The block
// holds 32 presses and 32 releases of white keys under C major on the white
// keys, which maps every key onto itself: the output is the input again, so
// each iteration feeds the last one's output back in, with nothing to copy.
// Switch keys and Program change are on, the zone below the block's keys.
// The instance is made as the VST3 wrapper makes it, so the block is checked
// against what a VST3 block carries.
//
// Over-full blocks of 2048 and 4096 events, more than a VST3 block carries,
// against the same pass-through of them: half controllers, then half presses
// of one key, each of which ends the note before. Their cost per event is
// also set beside processBlock's on 64 events: a block's cost grows linearly
// with its events.

#include "ProcessorFactory.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{

constexpr int blockSize = 512;
constexpr int numEvents = 64;

juce::MidiBuffer makeBlock()
{
    const int whiteKeys[] { 0, 2, 4, 5, 7, 9, 11 };
    juce::MidiBuffer midi;
    for (int i = 0; i < numEvents / 2; ++i)
    {
        const int key = 48 + 12 * (i / 7) + whiteKeys[i % 7];
        const juce::uint8 on[] { 0x90, static_cast<juce::uint8> (key), 100 };
        const juce::uint8 off[] { 0x80, static_cast<juce::uint8> (key), 0 };
        midi.addEvent (on, 3, i * 8);
        midi.addEvent (off, 3, i * 8 + 4);
    }
    return midi;
}

void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void processBlock (benchmark::State& state)
{
    auto owner = tonvale::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
    auto& processor = *owner;
    setPlain (*processor.scaleParam, 0.0f);
    // Every event goes past the switch keys and program changes too; the
    // zone (C1 to B2) lies below the block's keys.
    setPlain (*processor.switchesParam, 1.0f);
    setPlain (*processor.programsParam, 1.0f);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    auto midi = makeBlock();
    const auto expected = makeBlock();

    for (auto _ : state)
    {
        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }

    if (midi.data != expected.data)
        state.SkipWithError ("the block did not map onto itself");
    state.SetItemsProcessed (state.iterations() * numEvents);
}

// The reference: every event appended to a scratch buffer, then swapped in.
void passEachEvent (juce::MidiBuffer& midi, juce::MidiBuffer& scratch)
{
    scratch.clear();
    for (const auto event : midi)
        scratch.addEvent (event.data, event.numBytes, event.samplePosition);
    midi.swapWith (scratch);
    benchmark::DoNotOptimize (midi.data.getRawDataPointer());
}

void passThrough (benchmark::State& state)
{
    juce::MidiBuffer scratch;
    scratch.ensureSize (8192);
    auto midi = makeBlock();

    for (auto _ : state)
    {
        passEachEvent (midi, scratch);
    }

    state.SetItemsProcessed (state.iterations() * numEvents);
}

BENCHMARK (passThrough);
BENCHMARK (processBlock);

juce::MidiBuffer makeOverFullBlock (int count)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < count / 2; ++i)
    {
        const juce::uint8 controller[] { static_cast<juce::uint8> (0xB0 | (i % 16)),
                                         static_cast<juce::uint8> (1 + i % 100),
                                         static_cast<juce::uint8> (i % 128) };
        midi.addEvent (controller, 3, i * 2);
    }
    for (int i = 0; i < count / 2; ++i)
    {
        const juce::uint8 on[] { 0x90, 64, static_cast<juce::uint8> (1 + i % 127) };
        midi.addEvent (on, 3, count + i * 2);
    }
    return midi;
}

// Room for the block's positions.
int overFullSamples (int count) { return 2 * count + 16; }

void overFullBlock (benchmark::State& state)
{
    const int count = (int) state.range (0);
    auto processor = tonvale::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
    juce::AudioBuffer<float> audio (2, overFullSamples (count));
    const auto dense = makeOverFullBlock (count);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // A fresh copy and nothing held back from the last block.
        state.PauseTiming();
        processor->getRemapper().reset();
        midi.data = dense.data;
        state.ResumeTiming();

        processor->processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }

    // Only presses' notes stay, three bytes each: a full block is as many as the budget takes.
    const auto budget = tonvale::OutputBudget::vst3();
    if (midi.getNumEvents() != budget.capacity / budget.costOf (3) || ! processor->getRemapper().hasCarried())
        state.SkipWithError ("the block did not fill a VST3 block");
    state.SetItemsProcessed (state.iterations() * count);
}

void overFullPassThrough (benchmark::State& state)
{
    const int count = (int) state.range (0);
    juce::MidiBuffer scratch;
    scratch.ensureSize (65536);
    const auto dense = makeOverFullBlock (count);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        midi.data = dense.data;
        state.ResumeTiming();

        passEachEvent (midi, scratch);
    }

    state.SetItemsProcessed (state.iterations() * count);
}

BENCHMARK (overFullPassThrough)->Arg (2048)->Arg (4096);
BENCHMARK (overFullBlock)->Arg (2048)->Arg (4096);

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    return tonvale::benchmarks::runBenchmarks (
        argc,
        argv,
        {
            { "processBlock per event", "processBlock", numEvents, "passThrough", numEvents },
            { "over-full block of 2048, per event", "overFullBlock/2048", 2048, "overFullPassThrough/2048", 2048 },
            { "over-full block of 4096, per event", "overFullBlock/4096", 4096, "overFullPassThrough/4096", 4096 },
            { "over-full block of 2048, per event against 64", "overFullBlock/2048", 2048, "processBlock", numEvents },
            { "over-full block of 4096, per event against 64", "overFullBlock/4096", 4096, "processBlock", numEvents },
            { "editor paint at 1x", "editorPaint/1", 1, "editorFill/1", 1, "us" },
            { "editor paint at 2x", "editorPaint/2", 1, "editorFill/2", 1, "us" },
            { "keyboard repaint", "keyboardPaint", 1, "keyboardFill", 1, "us" },
            { "state read, as a new instance saves it", "stateRead/0", 1, "stateReadFramework/0", 1, "us" },
            { "state read, 4094 names on the root", "stateRead/1", 1, "stateReadFramework/1", 1, "us" },
            { "state read, 4094 names over children", "stateRead/2", 1, "stateReadFramework/2", 1, "us" },
        });
}
