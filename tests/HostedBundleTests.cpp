// SPDX-License-Identifier: GPL-3.0-or-later

// The built Tonvale.vst3 loaded by JUCE's own VST3 hosting code: what a host
// sees of the plug-in, and MIDI through real blocks.

#include "CustomScaleCases.h"
#include "HostingHelpers.h"
#include "MidiTestHelpers.h"
#include "SavedState.h"
#include "StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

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

using tonvale::test::bundlePath;
using tonvale::test::describeBundle;
using tonvale::test::findParameter;
using tonvale::test::loadBundle;

class HostedBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = load();
        ASSERT_NE (instance, nullptr) << "could not load the plug-in";
        instance->prepareToPlay (44100.0, 512);
    }

    virtual std::unique_ptr<juce::AudioPluginInstance> load() { return loadBundle(); }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    Rows process (juce::MidiBuffer midi, int numSamples = 512)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        audio.clear();
        instance->processBlock (audio, midi);
        EXPECT_EQ (audio.getMagnitude (0, numSamples), 0.0f);
        return tonvale::test::rowsOf (midi);
    }

    void setPlain (const juce::String& id, float normalised)
    {
        auto* parameter = findParameter (*instance, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValue (normalised);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// What a host of either format sees: the VST3 bundle and the LV2 bundle built
// from the same code.
class HostedFormats : public HostedBundle, public ::testing::WithParamInterface<std::string>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load() override
    {
        return GetParam() == "LV2" ? tonvale::test::loadLv2() : loadBundle();
    }
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedFormats, ::testing::Values ("VST3", "LV2"));

TEST (HostedDescription, PresentsAnInstrumentNamedTonvale)
{
    const auto description = describeBundle();
    ASSERT_NE (description, nullptr) << "no single plug-in in " << bundlePath;

    EXPECT_EQ (description->name, "Tonvale");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->category, "Instrument|Tools");
    EXPECT_EQ (description->version, TONVALE_VERSION);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);
}

// The VST3 build is an instrument with a silent stereo output; the LV2
// plug-in a MIDI plug-in without audio, whose editor is a bundle of its own.
TEST_P (HostedFormats, MidiBothWaysAndTheVst3sSilentStereoOutput)
{
    EXPECT_EQ (instance->getName(), "Tonvale");
    EXPECT_EQ (instance->getBusCount (true), 0);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    if (GetParam() == "LV2")
    {
        EXPECT_EQ (instance->getBusCount (false), 0);
        EXPECT_EQ (instance->hasEditor(), TONVALE_LV2_UI_BUILT != 0);
        return;
    }
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->hasEditor());
}

// The VST3 parameters, and the LV2 control ports named by their lv2:name
// and their values by their scale points.
TEST_P (HostedFormats, ParametersWithTheirNamesTextsAndSteps)
{
    struct Case
    {
        const char* id;
        const char* name;
        const char* defaultText;
        int numSteps;
        float probe;
        const char* probeText;
    };

    const Case cases[] {
        { "root", "Root", "C", 12, 1.0f, "B" },
        { "scale", "Scale", "Minor", 14, 12.0f / 13.0f, "Phrygian Dominant" },
        { "layout", "Keys", "White keys", 3, 0.5f, "Black keys" },
        { "octave", "Octave", "0", 7, 1.0f, "+3" },
        { "custom", "Custom scale", "Off", 2, 1.0f, "On" },
        { "interval1", "Minor 2nd", "Off", 2, 1.0f, "On" },
        { "interval6", "Tritone", "Off", 2, 1.0f, "On" },
        { "interval10", "Minor 7th", "On", 2, 0.0f, "Off" },
        { "interval11", "Major 7th", "Off", 2, 1.0f, "On" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = findParameter (*instance, c.id);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), c.defaultText);
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.defaultText);
        EXPECT_EQ (parameter->getNumSteps(), c.numSteps);
        EXPECT_TRUE (parameter->isDiscrete());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getText (c.probe, 100), c.probeText);
    }

    EXPECT_EQ (findParameter (*instance, "octave")->getText (0.0f, 100), "-3");
}

TEST_P (HostedFormats, RemapsKeysAtTheirSamplePositions)
{
    juce::MidiBuffer midi;
    addNoteOn (midi, 1, 64, 100, 17);
    addNoteOn (midi, 1, 61, 100, 18); // a black key plays nothing
    addNoteOn (midi, 3, 60, 90, 300);
    EXPECT_EQ (process (midi), (Rows { noteOn (1, 63, 100, 17), noteOn (3, 60, 90, 300) }));

    juce::MidiBuffer release;
    addNoteOff (release, 1, 64, 0, 5);
    addNoteOff (release, 1, 61, 0, 6);
    EXPECT_EQ (process (release), (Rows { noteOff (1, 63, 0, 5) }));
}

// Every key pressed and released in one block, under each custom scale: what
// comes out is what the core says each key plays.
TEST_P (HostedFormats, CustomScalesOfEverySizePlayOnEveryLayout)
{
    for (const auto& c : tonvale::test::customScaleCases())
    {
        const auto& settings = c.settings;
        SCOPED_TRACE (testing::Message() << c.what << ", root " << settings.root << ", layout " << (int) settings.layout
                                         << ", octave " << settings.octave);
        for (const auto setting : tonvale::allSettings)
        {
            const auto& info = tonvale::infoFor (setting);
            setPlain (info.id,
                      float (tonvale::valueOf (settings, setting) - info.minimum)
                          / float (info.maximum - info.minimum));
        }

        juce::MidiBuffer midi;
        for (const auto& row : c.everyKey())
            addBytes (midi, row.bytes, row.position);
        EXPECT_EQ (process (midi), c.played());
    }
}

TEST_P (HostedFormats, ReleaseAfterAnOctaveChangeEndsTheOldNote)
{
    juce::MidiBuffer press;
    addNoteOn (press, 1, 60, 100, 0);
    EXPECT_EQ (process (press), (Rows { noteOn (1, 60, 100, 0) }));

    setPlain ("octave", 4.0f / 6.0f); // +1
    juce::MidiBuffer release;
    addNoteOff (release, 1, 60, 0, 10);
    EXPECT_EQ (process (release), (Rows { noteOff (1, 60, 0, 10) }));

    EXPECT_EQ (process (press), (Rows { noteOn (1, 72, 100, 0) }));
    EXPECT_EQ (findParameter (*instance, "octave")->getCurrentValueAsText(), "+1");
}

TEST_P (HostedFormats, StateCarriesTheSettingsToAFreshInstance)
{
    setPlain ("scale", 0.0f);
    setPlain ("root", 2.0f / 11.0f);
    process ({});

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    fresh->prepareToPlay (44100.0, 512);

    // D major on the white keys: E above middle C plays F#.
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    addNoteOn (midi, 1, 64, 100, 0);
    fresh->processBlock (audio, midi);
    EXPECT_EQ (tonvale::test::rowsOf (midi), (Rows { noteOn (1, 66, 100, 0) }));
    fresh->releaseResources();
}

TEST_P (HostedFormats, PolyPressureAndSysexCrossTheEventBus)
{
    const std::vector<int> sysex { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7 };

    juce::MidiBuffer midi;
    addNoteOn (midi, 1, 64, 100, 0);
    addBytes (midi, { 0xA0, 64, 50 }, 8);
    addBytes (midi, sysex, 9);
    EXPECT_EQ (process (midi), (Rows { noteOn (1, 63, 100, 0), { 8, { 0xA0, 63, 50 } }, { 9, sysex } }));
}

// The host's own bypass switch (LV2's port designated lv2:enabled): notes
// still end the notes their presses started, across the switch in both
// directions.
TEST_P (HostedFormats, BypassLeavesNoNoteSounding)
{
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    juce::MidiBuffer press64;
    addNoteOn (press64, 1, 64, 100, 0);
    EXPECT_EQ (process (press64), (Rows { noteOn (1, 63, 100, 0) }));

    bypass->setValue (1.0f);
    juce::MidiBuffer duringBypass;
    addNoteOff (duringBypass, 1, 64, 0, 1);
    addNoteOn (duringBypass, 1, 64, 100, 2);
    EXPECT_EQ (process (duringBypass), (Rows { noteOff (1, 63, 0, 1), noteOn (1, 64, 100, 2) }));

    bypass->setValue (0.0f);
    juce::MidiBuffer release64;
    addNoteOff (release64, 1, 64, 0, 3);
    EXPECT_EQ (process (release64), (Rows { noteOff (1, 64, 0, 3) }));
}

// A project saved with one instance and reopened in a fresh one.
TEST (HostedState, CarriesAllFourSettingsToAFreshInstance)
{
    auto first = loadBundle();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (44100.0, 256);

    const std::pair<const char*, float> settings[] {
        { "root", 2.0f / 11.0f }, { "scale", 0.0f }, { "layout", 0.5f }, { "octave", 2.0f / 6.0f }
    };
    for (const auto& [id, value] : settings)
        findParameter (*first, id)->setValue (value);

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer none;
    first->processBlock (audio, none);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    first->releaseResources();
    first.reset();

    auto second = loadBundle();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_EQ (findParameter (*second, "root")->getCurrentValueAsText(), "D");
    EXPECT_EQ (findParameter (*second, "scale")->getCurrentValueAsText(), "Major");
    EXPECT_EQ (findParameter (*second, "layout")->getCurrentValueAsText(), "Black keys");
    EXPECT_EQ (findParameter (*second, "octave")->getCurrentValueAsText(), "-1");

    // D major on the black keys, an octave down: C# above middle C is the tonic.
    second->prepareToPlay (44100.0, 256);
    juce::MidiBuffer midi;
    addNoteOn (midi, 1, 61, 100, 0);
    second->processBlock (audio, midi);
    EXPECT_EQ (tonvale::test::rowsOf (midi), (Rows { noteOn (1, 50, 100, 0) }));
    second->releaseResources();
}

TEST (HostedRobustness, BlocksOfEverySizeAtEverySampleRate)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int blockSize : { 1, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + juce::String (blockSize));
            auto instance = loadBundle (sampleRate, blockSize);
            ASSERT_NE (instance, nullptr);
            instance->prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer press;
            addNoteOn (press, 2, 65, 80, blockSize - 1);
            addNoteOn (press, 2, 64, 81, blockSize - 1);
            instance->processBlock (audio, press);
            EXPECT_EQ (tonvale::test::rowsOf (press),
                       (Rows { noteOn (2, 65, 80, blockSize - 1), noteOn (2, 63, 81, blockSize - 1) }));
            EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);

            juce::MidiBuffer release;
            addNoteOff (release, 2, 65, 0, 0);
            addNoteOff (release, 2, 64, 0, 0);
            instance->processBlock (audio, release);
            EXPECT_EQ (tonvale::test::rowsOf (release), (Rows { noteOff (2, 65, 0, 0), noteOff (2, 63, 0, 0) }));
            instance->releaseResources();
        }
    }
}

// Another thread sets parameters, the wrapper's MIDI-controller ones
// included, to random values, 0 and 1 among them, while blocks full of notes
// play: whatever the settings did in between, every note that went out ends
// once the keys are up.
//
// A VST3 block carries 511 three-byte events (what Ardour's 8 KiB buffer
// takes, tonvale::OutputBudget::vst3). The wrapper has over two thousand
// controller parameters, and each one changed since the last block comes in,
// and goes out again, as a controller event ahead of the notes. A thread left
// to run free between two slow blocks (a sanitizer build, a busy machine)
// changes them all, and the plug-in then holds back for later blocks what no
// longer fits (tested on its own with blocks too full for the format), while
// a sanitized run takes minutes. So the thread gets a budget of changes per
// block, still made while the block plays, and every block stays below the
// limit.
TEST (HostedRobustness, ParametersChangedFromAnotherThreadWhilePlaying)
{
    constexpr int changesPerBlock = 48;
    constexpr int eventsPerVst3Block = 511;

    auto instance = loadBundle (48000.0, 64);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 64);

    // Half the changes go to the plug-in's own settings, which move the notes.
    std::vector<juce::AudioProcessorParameter*> settings;
    for (const auto* id : { "root", "scale", "layout", "octave" })
    {
        settings.push_back (findParameter (*instance, id));
        ASSERT_NE (settings.back(), nullptr) << id;
    }

    std::atomic<bool> playing { true };
    std::atomic<int> budget { 0 };
    std::thread automation (
        [&]
        {
            std::mt19937 rng (3);
            auto& parameters = instance->getParameters();
            while (playing)
            {
                if (budget.load() <= 0)
                {
                    std::this_thread::yield();
                    continue;
                }

                auto* parameter = std::uniform_int_distribution<int> (0, 1) (rng) == 0
                                      ? settings[(size_t) std::uniform_int_distribution<int> (0, 3) (rng)]
                                      : parameters[std::uniform_int_distribution<int> (0, parameters.size() - 1) (rng)];
                if (parameter == instance->getBypassParameter())
                    continue;
                const int pick = std::uniform_int_distribution<int> (0, 4) (rng);
                parameter->setValue (
                    pick == 0 ? 0.0f : (pick == 1 ? 1.0f : std::uniform_real_distribution<float> (0.0f, 1.0f) (rng)));
                --budget;
                std::this_thread::yield();
            }
        });

    std::mt19937 rng (5);
    std::array<std::array<int, 128>, 16> sounding {};
    std::array<std::array<bool, 128>, 16> held {};
    juce::AudioBuffer<float> audio (2, 64);

    auto play = [&] (juce::MidiBuffer& midi)
    {
        budget = changesPerBlock;
        instance->processBlock (audio, midi);
        ASSERT_LT (midi.getNumEvents(), eventsPerVst3Block)
            << "the block was full: the budget no longer keeps the test below the format's limit";

        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            // All Notes Off and All Sound Off, from the controller parameters,
            // silence their channel.
            if (message.isAllNotesOff() || message.isAllSoundOff())
            {
                sounding[(size_t) message.getChannel() - 1].fill (0);
                continue;
            }

            auto& count = sounding[(size_t) message.getChannel() - 1][(size_t) message.getNoteNumber()];
            if (message.isNoteOn())
            {
                ASSERT_EQ (++count, 1) << "note-on over a sounding note";
            }
            else if (message.isNoteOff())
            {
                ASSERT_EQ (--count, 0) << "note-off for a silent note";
            }
        }
    };

    for (int block = 0; block < 3000; ++block)
    {
        juce::MidiBuffer midi;
        for (int i = std::uniform_int_distribution<int> (0, 3) (rng); i > 0; --i)
        {
            const int channel = std::uniform_int_distribution<int> (0, 2) (rng);
            const int key = std::uniform_int_distribution<int> (40, 90) (rng);
            auto& isHeld = held[(size_t) channel][(size_t) key];
            if (isHeld)
                addNoteOff (midi, channel + 1, key, 0, 10);
            else
                addNoteOn (midi, channel + 1, key, 100, 10);
            isHeld = ! isHeld;
        }
        play (midi);
        if (HasFatalFailure())
            break;
    }

    playing = false;
    automation.join();

    juce::MidiBuffer releaseAll;
    for (size_t channel = 0; channel < held.size(); ++channel)
        for (size_t key = 0; key < 128; ++key)
            if (held[channel][key])
                addNoteOff (releaseAll, (int) channel + 1, (int) key, 0, 0);
    play (releaseAll);

    for (const auto& channel : sounding)
        for (const int count : channel)
            EXPECT_EQ (count, 0);
    instance->releaseResources();
}

TEST (HostedRobustness, StateRestoredIntoAFreshInstanceSavesTheSameBytes)
{
    auto first = loadBundle();
    ASSERT_NE (first, nullptr);
    findParameter (*first, "scale")->setValue (7.0f / 13.0f);
    findParameter (*first, "octave")->setValue (0.0f);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer none;
    first->prepareToPlay (44100.0, 512);
    first->processBlock (audio, none);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = loadBundle();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);

    EXPECT_EQ (savedAgain, saved);
    EXPECT_EQ (findParameter (*second, "scale")->getCurrentValueAsText(), "Harmonic Minor");
    EXPECT_EQ (findParameter (*second, "octave")->getCurrentValueAsText(), "-3");
}

// A plug-in state as JUCE's VST3 host keeps it: the component's bytes in
// base64 inside its own XML. Without the wrapper's trailer the bytes reach
// the plug-in as they are.
juce::MemoryBlock hostStateHolding (const std::string& pluginText)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")
        ->addTextElement (tonvale::test::stateBlobHolding (pluginText).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}

std::string nestedState (int levels)
{
    std::string inner;
    for (int i = 2; i < levels; ++i)
        inner += "<a>";
    for (int i = 2; i < levels; ++i)
        inner += "</a>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tonvale editorWidth=\"700\">"
           "<PARAM id=\"root\" value=\"7.0\">"
           + inner + "</PARAM></Tonvale>";
}

// A damaged or hostile project must leave the plug-in as it was, and a host
// restores on its message thread, whose stack a deep tree would overflow.
TEST (HostedRobustness, DeepOrCostlyStatesAreIgnoredAndTheBoundStillRestores)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    auto* root = findParameter (*instance, "root");
    root->setValue (2.0f / 11.0f);

    juce::MemoryBlock before;
    instance->getStateInformation (before);

    // Forms that JUCE's own UTF-8 checks let through.
    std::string overlong;
    for (int i = 0; i < 40; ++i)
        overlong += "\xc1\xbb";

    const std::pair<const char*, std::string> hostile[] {
        { "200,000 levels", nestedState (200000) },
        { "one level past the bound", nestedState (tonvale::state::maxNesting + 1) },
        { "a megabyte of ampersands", "<Tonvale>" + std::string (1 << 20, '&') + "</Tonvale>" },
        { "overlong UTF-8 forms", "<Tonvale editorWidth=\"5\">" + overlong + "</Tonvale>" },
        { "a document type", "<!DOCTYPE Tonvale><Tonvale editorWidth=\"5\"/>" },
        { "a binary property sized to all memory", "<Tonvale editorWidth=\"5\" base64:x=\"-1.AAAA\"/>" },
    };
    for (const auto& [what, text] : hostile)
    {
        SCOPED_TRACE (what);
        const auto state = hostStateHolding (text);
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        juce::MemoryBlock after;
        instance->getStateInformation (after);
        EXPECT_EQ (after, before);
        EXPECT_EQ (root->getCurrentValueAsText(), "D");
    }

    const auto deepest = hostStateHolding (nestedState (tonvale::state::maxNesting));
    instance->setStateInformation (deepest.getData(), static_cast<int> (deepest.getSize()));
    EXPECT_EQ (root->getCurrentValueAsText(), "G");
}

} // namespace
