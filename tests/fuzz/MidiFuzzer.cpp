// SPDX-License-Identifier: GPL-3.0-or-later

// The input bytes drive a run of blocks of any size (0 and 1 included)
// carrying notes, velocity-0 note-ons, key and channel pressure, All Sound
// Off, All Notes Off, other controllers, program changes, system exclusive
// and pitch bend on every channel, and the switch zone's keys (mostly with
// Switch keys and Program change on), with setting changes, bypassed blocks,
// on-screen key clicks and prepareToPlay in between, through an instance made
// as the VST3 wrapper makes it or one given the LV2 plug-in's budget in bytes
// (the room of a host's 64 KiB buffer), most often with a smaller budget of
// the format's unit;
// now and then a block holds far more than the budget. After every block the
// note tables agree, the output fits the budget and every event that comes
// out is valid MIDI inside the block; per channel and note, note-ons and
// note-offs alternate. Once every key is up and what was held back has gone
// out, nothing sounds.

#include "KeyboardView.h"
#include "Lv2Protocol.h"
#include "MidiBufferWriter.h"
#include "PluginProcessor.h"
#include "ProcessorConnection.h"
#include "ProcessorFactory.h"
#include "SwitchKeys.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace
{

struct Instance
{
    explicit Instance (juce::AudioProcessor::WrapperType type)
        : processor (tonvale::test::makeProcessorAs (type))
        , formatBudget (processor->getRemapper().getBudget())
    {
    }

    explicit Instance (tonvale::OutputBudget budget)
        : processor (tonvale::test::makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined))
        , formatBudget (budget)
    {
        processor->getRemapper().setBudget (budget);
    }

    std::unique_ptr<TonvaleProcessor> processor;
    const tonvale::OutputBudget formatBudget;
    // Clicks go through the on-screen keyboard's own code, and the window's
    // connection to the processor.
    ProcessorConnection connection { *processor };
    KeyboardView keyboard { connection };
    // The block's MIDI, kept from block to block as a wrapper keeps it.
    juce::MidiBuffer midi;
};

struct Harness
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Instance vst3 { juce::AudioProcessor::wrapperType_VST3 };
    Instance lv2 { tonvale::OutputBudget::lv2 (static_cast<int> (tonvale::lv2::midiPortMinimumBytes)) };
    juce::AudioBuffer<float> audio { 2, 1024 };
};

// Not inlined, so that a failure's stack names the check that failed.
[[gnu::noinline]] void require (bool condition)
{
    if (! condition)
        std::abort();
}

class Run
{
public:
    Run (TonvaleProcessor& p, KeyboardView& k, juce::AudioBuffer<float>& a)
        : processor (p)
        , keyboard (k)
        , audio (a)
    {
    }

    void prepare()
    {
        // Hosts prepare again in the middle of a performance: the notes
        // sounding still end, with the releases of their keys.
        processor.releaseResources();
        processor.prepareToPlay (48000.0, 1024);
    }

    void block (juce::MidiBuffer& midi, int numSamples, bool bypassed)
    {
        for (const auto event : midi)
            if (event.numBytes == 3 && (event.data[0] & 0xE0) == 0x80)
                held[(size_t) (event.data[0] & 0x0F)][event.data[1]] =
                    (event.data[0] & 0xF0) == 0x90 && event.data[2] != 0;

        audio.setSize (2, numSamples, false, false, true);
        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        require (processor.getRemapper().noteTablesAgree());

        const auto& budget = processor.getRemapper().getBudget();
        int cost = 0;
        for (const auto event : midi)
            cost += budget.costOf (event.numBytes);
        require (! budget.isLimited() || cost <= budget.capacity);

        for (const auto event : midi)
        {
            require (event.samplePosition >= 0 && event.samplePosition < juce::jmax (1, numSamples));
            require (event.numBytes >= 1 && event.data[0] >= 0x80);

            const int status = event.data[0];
            if (status == 0xF0)
            {
                require (event.data[event.numBytes - 1] == 0xF7);
                for (int i = 1; i < event.numBytes - 1; ++i)
                    require (event.data[i] < 0x80);
                continue;
            }

            require (event.numBytes == juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status));
            for (int i = 1; i < event.numBytes; ++i)
                require (event.data[i] < 0x80);

            const int type = status & 0xF0;
            const int channel = status & 0x0F;
            if (type == 0x90 && event.data[2] > 0)
            {
                require (! sounding[(size_t) channel][event.data[1]]);
                sounding[(size_t) channel][event.data[1]] = true;
            }
            else if (type == 0x80 || type == 0x90)
            {
                require (type == 0x80);
                require (sounding[(size_t) channel][event.data[1]]);
                sounding[(size_t) channel][event.data[1]] = false;
            }
            else if (type == 0xB0 && (event.data[1] == 120 || event.data[1] == 123))
            {
                sounding[(size_t) channel].fill (false);
            }
        }
    }

    void click (int note) { keyboard.setMouseNote (note); }

    void releaseEverything()
    {
        click (-1);
        // Every key still down is released in one block; what does not fit
        // the budget goes out in the blocks after it.
        juce::MidiBuffer midi;
        tonvale::MidiBufferWriter writer (midi);
        for (int channel = 0; channel < 16; ++channel)
            for (int key = 0; key < 128; ++key)
                if (held[(size_t) channel][(size_t) key])
                {
                    const juce::uint8 off[] { static_cast<juce::uint8> (0x80 | channel),
                                              static_cast<juce::uint8> (key),
                                              0 };
                    writer.add (off, 3, 0);
                }
        block (midi, 64, false);
        for (int i = 0; i < 1000 && processor.getRemapper().hasCarried(); ++i)
        {
            juce::MidiBuffer empty;
            block (empty, 64, false);
        }
        require (! processor.getRemapper().hasCarried());

        for (const auto& channel : sounding)
            for (const bool note : channel)
                require (! note);
    }

private:
    TonvaleProcessor& processor;
    KeyboardView& keyboard;
    juce::AudioBuffer<float>& audio;
    std::array<std::array<bool, 128>, 16> sounding {};
    std::array<std::array<bool, 128>, 16> held {};
};

void addEvent (FuzzedDataProvider& input, juce::MidiBuffer& midi, int position, int zoneLowestKey)
{
    const auto channel = input.ConsumeIntegralInRange<int> (0, 15);
    const auto data1 = input.ConsumeIntegralInRange<int> (0, 127);
    const auto data2 = input.ConsumeIntegralInRange<int> (0, 127);
    auto add = [&midi, position] (std::initializer_list<int> bytes)
    {
        std::array<juce::uint8, 3> raw {};
        size_t i = 0;
        for (const int b : bytes)
            raw[i++] = static_cast<juce::uint8> (b);
        midi.addEvent (raw.data(), (int) bytes.size(), position);
    };

    switch (input.ConsumeIntegralInRange<int> (0, 13))
    {
        case 12:
            // A key of the switch zone, pressed or released.
            add ({ (input.ConsumeBool() ? 0x90 : 0x80) | channel, juce::jmin (127, zoneLowestKey + data1 % 24), data2 });
            break;
        case 0:
        case 1:
        case 2:
            add ({ 0x90 | channel, data1, juce::jmax (1, data2) });
            break;
        case 3:
        case 4:
            add ({ 0x80 | channel, data1, data2 });
            break;
        case 5:
            add ({ 0x90 | channel, data1, 0 });
            break;
        case 6:
            add ({ 0xA0 | channel, data1, data2 });
            break;
        case 7:
            add ({ 0xB0 | channel, input.ConsumeBool() ? 120 : (input.ConsumeBool() ? 123 : data1), data2 });
            break;
        case 8:
            add ({ 0xE0 | channel, data1, data2 });
            break;
        case 9:
            add ({ 0xD0 | channel, data1 });
            break;
        case 10:
            add ({ 0xC0 | channel, data1 });
            break;
        default:
        {
            std::vector<juce::uint8> sysex { 0xF0 };
            for (auto n = input.ConsumeIntegralInRange<int> (0, 40); n > 0; --n)
                sysex.push_back (static_cast<juce::uint8> (input.ConsumeIntegralInRange<int> (0, 127)));
            sysex.push_back (0xF7);
            midi.addEvent (sysex.data(), (int) sysex.size(), position);
        }
    }
}

// Makes the block fuller than the budget: its events over and over, each
// copy a sample later than the last (wrapping round the block), until they
// cost an eighth more than the budget and up to an eighth more again, so that
// the output overflows even when some notes map to nothing.
void fillPastTheBudget (juce::MidiBuffer& midi,
                        int numSamples,
                        const tonvale::OutputBudget& budget,
                        FuzzedDataProvider& input)
{
    struct Event
    {
        int position;
        std::array<juce::uint8, 48> bytes;
        int numBytes;
    };
    std::vector<Event> pattern;
    int patternCost = 0;
    for (const auto event : midi)
    {
        Event e { event.samplePosition, {}, juce::jmin (event.numBytes, 48) };
        std::copy (event.data, event.data + e.numBytes, e.bytes.begin());
        pattern.push_back (e);
        patternCost += budget.costOf (e.numBytes);
    }

    const int capacity = budget.isLimited() ? budget.capacity : tonvale::vst3MaxEventsPerBlock;
    const int wanted = capacity + capacity / 8 + input.ConsumeIntegralInRange<int> (0, capacity / 8);
    const int copies = wanted / juce::jmax (1, patternCost) + 1;

    // Copy by copy; a stable sort keeps the order of events at one position.
    std::vector<std::pair<int, const Event*>> all;
    all.reserve ((size_t) copies * pattern.size());
    for (int copy = 0; copy < copies; ++copy)
        for (const auto& e : pattern)
            all.emplace_back ((e.position + copy) % juce::jmax (1, numSamples), &e);
    std::stable_sort (all.begin(), all.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    midi.clear();
    tonvale::MidiBufferWriter writer (midi);
    for (const auto& [position, e] : all)
        writer.add (e->bytes.data(), e->numBytes, position);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    static Harness harness;
    FuzzedDataProvider input (data, size);

    auto& instance = input.ConsumeBool() ? harness.vst3 : harness.lv2;
    auto& processor = *instance.processor;
    Run run (processor, instance.keyboard, harness.audio);
    run.prepare();

    // Most inputs give the instance a smaller budget in its format's unit, so
    // that ordinary blocks overflow it too; one in four keeps the format's
    // own. Now and then a block holds far more than either.
    auto budget = instance.formatBudget;
    const bool smallBudget = input.ConsumeIntegralInRange<int> (0, 3) != 3;
    if (smallBudget)
        budget.capacity = budget.unit == tonvale::OutputBudget::Unit::events
                              ? input.ConsumeIntegralInRange<int> (32, 128)
                              : input.ConsumeIntegralInRange<int> (32, 128) * budget.costOf (3);
    processor.getRemapper().setBudget (budget);

    // Most inputs play with Switch keys and Program change on, the zone
    // anywhere; the setting changes below turn them off and on again.
    if (input.ConsumeIntegralInRange<int> (0, 3) != 0)
    {
        processor.switchesParam->setValueNotifyingHost (1.0f);
        processor.programsParam->setValueNotifyingHost (1.0f);
        processor.zoneParam->setValueNotifyingHost (input.ConsumeProbability<float>());
    }

    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange<int> (0, 7))
        {
            case 0:
            {
                auto& parameters = processor.getParameters();
                auto* parameter = parameters[input.ConsumeIntegralInRange<int> (0, parameters.size() - 1)];
                parameter->setValueNotifyingHost (input.ConsumeBool() ? (float) input.ConsumeBool()
                                                                      : input.ConsumeProbability<float>());
                break;
            }
            case 1:
                run.prepare();
                break;
            case 2:
                run.click (input.ConsumeBool() ? -1 : input.ConsumeIntegralInRange<int> (48, 83));
                break;
            default:
            {
                const int numSamples = input.ConsumeBool() ? input.ConsumeIntegralInRange<int> (0, 2)
                                                           : input.ConsumeIntegralInRange<int> (0, 1024);
                auto& midi = instance.midi;
                midi.clear();
                const int zoneLowestKey = tonvale::zoneLowestKey (processor.zoneParam->get());
                for (auto n = input.ConsumeIntegralInRange<int> (0, 12); n > 0; --n)
                    addEvent (input,
                              midi,
                              input.ConsumeIntegralInRange<int> (0, juce::jmax (0, numSamples - 1)),
                              zoneLowestKey);

                // Never once the input has run out (a range then gives its
                // lowest), nor while the last one's overflow still waits.
                if (! midi.isEmpty() && ! processor.getRemapper().hasCarried()
                    && input.ConsumeIntegralInRange<int> (0, 15) == 15)
                    fillPastTheBudget (midi, numSamples, processor.getRemapper().getBudget(), input);
                const bool bypassed = input.ConsumeIntegralInRange<int> (0, 4) == 0;

                // Now and then a setting changes inside the block: played as a
                // host that splits its cycle at the change does, in two blocks.
                if (numSamples > 1 && input.ConsumeIntegralInRange<int> (0, 3) == 0)
                {
                    const int split = input.ConsumeIntegralInRange<int> (1, numSamples - 1);
                    juce::MidiBuffer before, after;
                    for (const auto event : midi)
                    {
                        const bool first = event.samplePosition < split;
                        (first ? before : after)
                            .addEvent (event.data, event.numBytes, event.samplePosition - (first ? 0 : split));
                    }
                    run.block (before, split, bypassed);
                    auto& parameters = processor.getParameters();
                    parameters[input.ConsumeIntegralInRange<int> (0, parameters.size() - 1)]->setValueNotifyingHost (
                        (float) input.ConsumeBool());
                    run.block (after, numSamples - split, bypassed);
                }
                else
                {
                    run.block (midi, numSamples, bypassed);
                }
            }
        }
    }

    run.releaseEverything();
    return 0;
}
