// SPDX-License-Identifier: GPL-3.0-or-later

// Switch keys and program changes through the built bundles, the VST3 and
// the LV2 in JUCE's hosting: what each zone key switches, from which
// sample, what held notes do across a switch, and what the host sees.

#include "ComponentTestHelpers.h"
#include "HostingHelpers.h"
#include "MidiTestHelpers.h"
#include "Parameters.h"
#include "ScaleLibrary.h"
#include "SwitchKeys.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{

using tonvale::Setting;
using tonvale::Settings;
using tonvale::test::addBytes;
using tonvale::test::addNoteOff;
using tonvale::test::addNoteOn;
using tonvale::test::findParameter;
using tonvale::test::noteOff;
using tonvale::test::noteOn;
using tonvale::test::Row;
using Rows = std::vector<Row>;

class HostedSwitchKeys : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override { reload(); }

    // A fresh instance: an LV2 plug-in plays a switched value until its port
    // moves, so a host setting the old values again would not undo a switch.
    void reload()
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance = GetParam() == "LV2" ? tonvale::test::loadLv2() : tonvale::test::loadBundle();
        ASSERT_NE (instance, nullptr) << "could not load the plug-in";
        instance->prepareToPlay (44100.0, blockSize);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    Rows process (juce::MidiBuffer midi)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        instance->processBlock (audio, midi);
        return tonvale::test::rowsOf (midi);
    }

    // Every setting as the host sets it.
    void set (const Settings& settings)
    {
        for (const auto setting : tonvale::allSettings)
            set (setting, tonvale::valueOf (settings, setting));
        process ({});
    }

    void set (Setting setting, int value)
    {
        const auto& info = tonvale::infoFor (setting);
        auto* parameter = findParameter (*instance, info.id);
        ASSERT_NE (parameter, nullptr) << info.id;
        parameter->setValue (float (value - info.minimum) / float (info.maximum - info.minimum));
    }

    static constexpr int blockSize = 512;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedSwitchKeys, ::testing::Values ("VST3", "LV2"));

// What a press plays under the settings, as rows: none for a silent key.
Rows played (const Settings& settings, int channel, int key, int position, int releasedAt = -1)
{
    const auto note = tonvale::mapKey (key, settings);
    if (! note.has_value())
        return {};
    if (releasedAt < 0)
        return { noteOn (channel, *note, 100, position) };
    return { noteOn (channel, *note, 100, position), noteOff (channel, *note, 0, releasedAt) };
}

Rows operator+ (Rows a, const Rows& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Settings startingAt (int zone)
{
    Settings settings;
    settings.root = 2;
    settings.scale = 2;
    settings.switches = true;
    settings.zone = zone;
    return settings;
}

} // namespace

// Each of the zone's 24 keys in turn, with the zone at C1 and at C4 (where
// it takes the keys around middle C): the key's press and release never
// come out, and the keys pressed right after it play what the core says
// the switched settings play.
TEST_P (HostedSwitchKeys, EveryZoneKeySwitchesAndNeverSounds)
{
    for (const int zone : { 1, 4 })
    {
        SCOPED_TRACE (zone);
        reload();
        auto expected = startingAt (zone);
        set (expected);
        const int lowest = tonvale::zoneLowestKey (zone);
        const int probes[] { 84, 86, 87, 89, lowest - 5 };

        for (int place = 0; place < tonvale::zoneSize; ++place)
        {
            SCOPED_TRACE (place);
            expected = tonvale::switchedByKey (expected, place);
            juce::MidiBuffer midi;
            const int channel = 1 + place % 16;
            addNoteOn (midi, channel, lowest + place, 100, 100);
            addNoteOff (midi, channel, lowest + place, 0, 300);
            Rows want;
            for (int i = 0; i < (int) std::size (probes); ++i)
            {
                addNoteOn (midi, 1, probes[i], 100, 101 + i);
                addNoteOff (midi, 1, probes[i], 0, 301 + i);
            }
            for (int i = 0; i < (int) std::size (probes); ++i)
                want = want + played (expected, 1, probes[i], 101 + i);
            for (int i = 0; i < (int) std::size (probes); ++i)
                if (const auto note = tonvale::mapKey (probes[i], expected))
                    want.push_back (noteOff (1, *note, 0, 301 + i));
            EXPECT_EQ (process (midi), want);
        }
    }
}

// A switch at a block's first sample, inside it and at its last: the key
// one sample before plays the old scale, the key one sample after (and the
// one at the same sample, after it) the new.
TEST_P (HostedSwitchKeys, ASwitchAppliesFromItsOwnSample)
{
    const int nextScale = tonvale::zoneLowestKey (1) + 14;
    for (const int at : { 0, 256, blockSize - 1 })
    {
        SCOPED_TRACE (at);
        reload();
        auto before = startingAt (1);
        set (before);
        const auto after = tonvale::switchedByKey (before, 14);

        juce::MidiBuffer first, second;
        Rows wantFirst, wantSecond;
        if (at == 0)
        {
            addNoteOn (first, 1, 64, 100, blockSize - 1);
            wantFirst = played (before, 1, 64, blockSize - 1);
        }
        auto& switchBlock = at == 0 ? second : first;
        auto& wantSwitch = at == 0 ? wantSecond : wantFirst;
        if (at > 0)
        {
            addNoteOn (switchBlock, 1, 64, 100, at - 1);
            wantSwitch = played (before, 1, 64, at - 1);
        }
        addNoteOn (switchBlock, 1, nextScale, 100, at);
        addNoteOn (switchBlock, 1, 65, 100, at);
        wantSwitch = wantSwitch + played (after, 1, 65, at);
        if (at < blockSize - 1)
        {
            addNoteOn (switchBlock, 1, 67, 100, at + 1);
            wantSwitch = wantSwitch + played (after, 1, 67, at + 1);
        }
        else
        {
            addNoteOn (second, 1, 67, 100, 0);
            wantSecond = played (after, 1, 67, 0);
        }

        EXPECT_EQ (process (first), wantFirst);
        EXPECT_EQ (process (second), wantSecond);

        // Each held key ends the note it started.
        juce::MidiBuffer releases;
        Rows wantReleases;
        for (const int key : { 64, 65, 67, nextScale })
            addNoteOff (releases, 1, key, 0, 10);
        for (const auto& [key, settings] : { std::pair { 64, before }, { 65, after }, { 67, after } })
            wantReleases.push_back (noteOff (1, *tonvale::mapKey (key, settings), 0, 10));
        EXPECT_EQ (process (releases), wantReleases);
    }
}

// Switch keys turned on and off while zone keys are held: each release
// follows the rule its press was under.
TEST_P (HostedSwitchKeys, ZoneKeysHeldAcrossSwitchKeysGoingOnOrOff)
{
    const int zoneKey = tonvale::zoneLowestKey (1) + 5;
    auto off = startingAt (1);
    off.switches = false;
    set (off);

    // Pressed with Switch keys off, the key sounds, and its release ends it.
    juce::MidiBuffer press;
    addNoteOn (press, 2, zoneKey, 100, 3);
    const auto sounding = played (off, 2, zoneKey, 3);
    ASSERT_EQ (sounding.size(), 1u);
    EXPECT_EQ (process (press), sounding);
    set (Setting::switches, 1);
    juce::MidiBuffer release;
    addNoteOff (release, 2, zoneKey, 0, 4);
    EXPECT_EQ (process (release), (Rows { noteOff (2, sounding[0].bytes[1], 0, 4) }));

    // Pressed with Switch keys on, it is a switch (the root to F), and its
    // release stays silent after Switch keys go off.
    EXPECT_EQ (process (press), Rows {});
    set (Setting::switches, 0);
    EXPECT_EQ (process (release), Rows {});
    // The root it switched to plays.
    juce::MidiBuffer probe;
    addNoteOn (probe, 1, 60, 100, 0);
    auto switched = off;
    switched.root = 5;
    EXPECT_EQ (process (probe), played (switched, 1, 60, 0));
}

// Program change on: programs 0 to 49 choose a named scale, 50 and above
// nothing, and every program change is taken out. Off, they pass.
TEST_P (HostedSwitchKeys, ProgramChangesChooseNamedScales)
{
    for (const int number : { 0, 13, 14, 49, 50, 127 })
    {
        SCOPED_TRACE (number);
        auto start = startingAt (1);
        start.switches = false;
        for (const bool programs : { false, true })
        {
            reload();
            start.programs = programs;
            set (start);
            juce::MidiBuffer midi;
            addBytes (midi, { 0xC4, number }, 7);
            addNoteOn (midi, 1, 65, 100, 7);
            addNoteOff (midi, 1, 65, 0, 8);
            const auto now = programs ? tonvale::switchedByProgram (start, number) : start;
            const Rows program = programs ? Rows {} : Rows { { 7, { 0xC4, number } } };
            EXPECT_EQ (process (midi), program + played (now, 1, 65, 7, 8)) << programs;
        }
    }
}

// A switch is a change of the parameter, as if the player had moved it: the
// VST3 host hears of it from the message thread. The LV2 plug-in cannot
// write its own input ports; its outputs say what plays (Lv2PluginTests).
TEST_P (HostedSwitchKeys, TheVst3HostSeesTheSwitchedParameters)
{
    if (GetParam() == "LV2")
        GTEST_SKIP() << "an LV2 plug-in cannot write its input ports";

    set (startingAt (1));

    // What the host hears of the Scale parameter: a gesture around a change,
    // as the plug-in's own window makes one.
    struct Heard final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { events.add ("value"); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
        juce::StringArray events;
    } heardScale;
    findParameter (*instance, "scale")->addListener (&heardScale);

    juce::MidiBuffer midi;
    addNoteOn (midi, 1, tonvale::zoneLowestKey (1) + 14, 100, 0); // next scale: Phrygian
    addNoteOn (midi, 1, tonvale::zoneLowestKey (1) + 7, 100, 1);  // root G
    addNoteOn (midi, 1, tonvale::zoneLowestKey (1) + 17, 100, 2); // octave up
    process (midi);

    auto* scale = findParameter (*instance, "scale");
    auto* root = findParameter (*instance, "root");
    auto* octave = findParameter (*instance, "octave");
    const auto heard = [&]
    {
        return scale->getCurrentValueAsText() == "Phrygian" && root->getCurrentValueAsText() == "G"
               && octave->getCurrentValueAsText() == "+1";
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! heard() && juce::Time::getMillisecondCounter() < deadline)
    {
        // The plug-in's timer tells the host on the message thread, this one.
        tonvale::test::pumpMessages();
        juce::Thread::sleep (5);
    }
    EXPECT_EQ (scale->getCurrentValueAsText(), "Phrygian");
    EXPECT_EQ (root->getCurrentValueAsText(), "G");
    EXPECT_EQ (octave->getCurrentValueAsText(), "+1");
    while (heardScale.events.size() < 3 && juce::Time::getMillisecondCounter() < deadline)
    {
        tonvale::test::pumpMessages();
        juce::Thread::sleep (5);
    }
    scale->removeListener (&heardScale);
    EXPECT_EQ (heardScale.events.joinIntoString (" "), "begin value end");

    // And the state the host saves holds them.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto fresh = tonvale::test::loadBundle();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (findParameter (*fresh, "scale")->getCurrentValueAsText(), "Phrygian");
    EXPECT_EQ (findParameter (*fresh, "switches")->getCurrentValueAsText(), "On");
}
