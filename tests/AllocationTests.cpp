// SPDX-License-Identifier: GPL-3.0-or-later

// Nothing on the audio thread allocates once the plug-in has warmed up. The
// process's allocator is replaced by one that counts, on the thread that asks
// it to, every malloc, calloc, realloc and aligned allocation, and so every
// operator new too.

#include "MidiTestHelpers.h"
#include "PluginProcessor.h"
#include "ProcessorFactory.h"

#if TONVALE_HOSTS_LV2
#include "Lv2TestHost.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool countingHere = false;
std::atomic<long> allocationsCounted { 0 };

void count()
{
    if (countingHere)
        allocationsCounted.fetch_add (1, std::memory_order_relaxed);
}

// Counts what this thread allocates while it lives.
struct CountAllocations
{
    CountAllocations() { countingHere = true; }
    ~CountAllocations() { countingHere = false; }
};
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        count();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        count();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        count();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        count();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        count();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        count();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p) { __libc_free (p); }
}

namespace
{

using tonvale::test::addBytes;
using tonvale::test::addController;
using tonvale::test::addNoteOff;
using tonvale::test::addNoteOn;

TEST (AllocationCounter, SeesAllocationsOnTheCountingThreadOnly)
{
    allocationsCounted = 0;
    {
        CountAllocations counting;
        auto* p = new int (3);
        delete p;
        juce::MidiBuffer grows;
        addNoteOn (grows, 1, 60, 100, 0);
    }
    EXPECT_GE (allocationsCounted.load(), 2);

    std::atomic<bool> go { false }, done { false };
    std::thread other (
        [&]
        {
            while (! go)
                std::this_thread::yield();
            delete new int (4);
            done = true;
        });

    allocationsCounted = 0;
    {
        CountAllocations counting;
        go = true;
        while (! done)
            std::this_thread::yield();
    }
    other.join();
    EXPECT_EQ (allocationsCounted.load(), 0) << "another thread's allocation";
}

// Blocks of every kind of event, built before they are played so that only
// the plug-in's own work is counted.
std::vector<juce::MidiBuffer> makeBlocks (unsigned seed, int count)
{
    std::mt19937 rng (seed);
    auto uniform = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

    std::vector<int> sysex { 0xF0 };
    for (int i = 0; i < 30; ++i)
        sysex.push_back (i);
    sysex.push_back (0xF7);

    std::vector<juce::MidiBuffer> blocks ((size_t) count);
    for (auto& block : blocks)
    {
        block.ensureSize (4096);
        for (int i = uniform (0, 24); i > 0; --i)
        {
            const int channel = uniform (1, 16);
            const int key = uniform (0, 127);
            const int position = uniform (0, 255);
            switch (uniform (0, 9))
            {
                case 0:
                case 1:
                    addNoteOn (block, channel, key, uniform (1, 127), position);
                    break;
                case 2:
                case 3:
                    addNoteOff (block, channel, key, uniform (0, 127), position);
                    break;
                case 4:
                    addNoteOn (block, channel, key, 0, position);
                    break;
                case 5:
                    addBytes (block, { 0xA0 + channel - 1, key, 30 }, position);
                    break;
                case 6:
                    addController (block, channel, uniform (0, 1) == 0 ? 123 : uniform (0, 127), 0, position);
                    break;
                case 7:
                    addBytes (block, { 0xE0 + channel - 1, 0, key }, position);
                    break;
                case 8:
                    addBytes (block, { 0xC0 + channel - 1, key }, position);
                    break;
                default:
                    addBytes (block, sysex, position);
                    break;
            }
        }
    }
    return blocks;
}

TEST (RealTime, TheAudioThreadAllocatesNothingAfterWarmUp)
{
    TonvaleProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);

    auto warmUp = makeBlocks (1, 50);
    for (auto& block : warmUp)
        processor.processBlock (audio, block);

    auto blocks = makeBlocks (2, 3000);
    std::atomic<bool> clicking { true };

    // The on-screen keyboard queues its clicks from another thread.
    std::thread messageThread (
        [&]
        {
            for (int note = 48; clicking; note = note == 83 ? 48 : note + 1)
            {
                processor.keyboardState.noteOn (1, note, 0.8f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
                processor.keyboardState.noteOff (1, note, 0.0f);
            }
        });

    allocationsCounted = 0;
    {
        CountAllocations audioThread;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // Every setting in turn, the custom scale's and the switch keys'
            // among them, while keys are held: zone keys and program changes
            // switch the settings on the audio thread.
            auto& parameter = *processor.getParameters()[(int) (i % (size_t) processor.getParameters().size())];
            parameter.setValueNotifyingHost ((float) ((i * 7) % 11) / 10.0f);

            if (i % 5 == 0)
                processor.processBlockBypassed (audio, blocks[i]);
            else
                processor.processBlock (audio, blocks[i]);
        }
    }

    clicking = false;
    messageThread.join();
    EXPECT_EQ (allocationsCounted.load(), 0);
}

// Blocks too full for a VST3 block, each followed by two light ones: the
// plug-in thins them and holds the rest back for the next block in storage
// it already has.
TEST (RealTime, BlocksTooFullForTheFormatAllocateNothingAfterWarmUp)
{
    auto owner = tonvale::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
    auto& processor = *owner;
    processor.prepareToPlay (48000.0, 8192);
    juce::AudioBuffer<float> audio (2, 8192);

    auto makeRun = [] (unsigned seed, int count)
    {
        auto blocks = makeBlocks (seed, count);
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // Room for what comes back out, as a host's buffer has.
            blocks[i].ensureSize (65536);
            if (i % 3 != 0)
                continue;
            // Beyond the 511 short events of a VST3 block: each press of a
            // held key ends its note first, two events.
            for (int j = 0; j < 400; ++j)
                addController (blocks[i], 1 + j % 16, 1 + j % 100, j % 128, j);
            for (int j = 0; j < 150; ++j)
                addNoteOn (blocks[i], 2, 64, 1 + j % 127, 4096 + j * 3);
        }
        return blocks;
    };

    auto warmUp = makeRun (3, 30);
    for (auto& block : warmUp)
        processor.processBlock (audio, block);

    auto blocks = makeRun (4, 300);
    allocationsCounted = 0;
    {
        CountAllocations audioThread;
        for (auto& block : blocks)
            processor.processBlock (audio, block);
    }
    EXPECT_EQ (allocationsCounted.load(), 0);
    EXPECT_FALSE (processor.getRemapper().hasCarried());
}

#if TONVALE_HOSTS_LV2
// The LV2 plug-in's run(), hosted through lilv: every kind of event, the
// editor's messages and the Status it answers, setting changes, bypass, and
// blocks too full for a small room, thinned and held back. Each block's
// input is given before the count starts; only run() is counted.
TEST (RealTime, TheLv2PluginsRunAllocatesNothingAfterWarmUp)
{
    tonvale::test::Lv2Host host;
    ASSERT_TRUE (host.found());
    auto instance = host.instantiate();
    ASSERT_NE (instance, nullptr);

    auto playBlocks = [&instance] (unsigned seed, int count, bool counted)
    {
        auto blocks = makeBlocks (seed, count);
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            instance->set (static_cast<tonvale::Setting> (i % tonvale::numSettings), (float) ((i * 7) % 12) - 3.0f);
            instance->setEnabled (i % 5 != 0);
            instance->setOutputCapacity (i % 3 == 0 ? 8 + 24 * 300 : tonvale::lv2::midiPortMinimumBytes);
            for (const auto event : blocks[i])
                instance->midi (event.samplePosition, std::vector<int> (event.data, event.data + event.numBytes));
            if (i % 3 == 0)
            {
                for (int j = 0; j < 1000; ++j)
                    instance->midi (256, { 0xB0 + j % 16, 1 + j % 100, j % 128 });
                for (int j = 0; j < 1200; ++j)
                    instance->midi (257 + j, { 0x91, 64, 1 + j % 127 });
            }
            if (i % 7 == 0)
                instance->askForStatus (0);
            if (i % 11 == 0)
                instance->setEditorWidth (0, 600 + (int) i);

            if (! counted)
            {
                instance->run (4096);
                continue;
            }
            CountAllocations audioThread;
            instance->run (4096);
        }
    };

    playBlocks (5, 60, false);
    allocationsCounted = 0;
    playBlocks (6, 600, true);
    EXPECT_EQ (allocationsCounted.load(), 0);
}
#endif

} // namespace
