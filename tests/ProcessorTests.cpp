// SPDX-License-Identifier: GPL-3.0-or-later

#include "MidiTestHelpers.h"
#include "ProcessorFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

// Hosts' values run from 0 to 1, so the plain value goes through the parameter's own range first.
// For Octave, which runs from -3 to +3, a plain 1 becomes (1 + 3) / 6, about 0.67.
void setPlain (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

// A prepared processor and one block at a time, read back as rows.
class Remap : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so a test starts from the default settings
    // with no key held. Keys held from one block to the next within a test do persist.
    void SetUp() override { processor.prepareToPlay (48000.0, 512); }

    // The buffer is taken by value because the processor rewrites it in place: the caller's events
    // stay as they were, and the rewritten copy is what gets read back as rows.
    Rows process (juce::MidiBuffer midi, int numSamples = 64, bool bypassed = false)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        // A non-zero fill makes the silence check below mean something: a processor that left the
        // audio alone would return 0.5.
        for (int c = 0; c < audio.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, numSamples);

        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            EXPECT_EQ (audio.getMagnitude (c, 0, numSamples), 0.0f) << "the output is silence";
        // Checked after each block, so a disagreement between the tables is reported at the block
        // that caused it, even if the MIDI output still looks right.
        EXPECT_TRUE (processor.getRemapper().noteTablesAgree());
        return tonvale::test::rowsOf (midi);
    }

    // The press gets a block to itself, so the rows returned are just what this press caused,
    // including any note-off for a retrigger.
    Rows press (int channel, int key, int velocity = 100, int position = 0)
    {
        juce::MidiBuffer midi;
        addNoteOn (midi, channel, key, velocity, position);
        return process (midi);
    }

    // The default release velocity is 0, which is why many expected note-offs carry 0; it is
    // passed through to the output.
    Rows release (int channel, int key, int velocity = 0, int position = 0)
    {
        juce::MidiBuffer midi;
        addNoteOff (midi, channel, key, velocity, position);
        return process (midi);
    }

    // All four are plain values: semitones above C, index in the scale list, index in the key
    // layouts, and whole octaves. The custom scale switch is left as it is, so a custom scale that
    // is on still takes the place of the Scale choice.
    void settings (int root, int scale, int layout, int octave)
    {
        setPlain (*processor.rootParam, (float) root);
        setPlain (*processor.scaleParam, (float) scale);
        setPlain (*processor.layoutParam, (float) layout);
        setPlain (*processor.octaveParam, (float) octave);
    }

    // The custom scale on, holding the root and the given semitones above it.
    void customScale (std::initializer_list<int> semitones)
    {
        // Each of the eleven intervals is written, on or off, so nothing remains of the defaults
        // or of an earlier call. Interval n sits at index n - 1; the root has no toggle, as it
        // belongs to any custom scale.
        for (int interval = 1; interval <= 11; ++interval)
            processor.intervalParams[(size_t) interval - 1]->setValueNotifyingHost (
                std::find (semitones.begin(), semitones.end(), interval) != semitones.end() ? 1.0f : 0.0f);
        processor.customParam->setValueNotifyingHost (1.0f);
    }

    TonvaleProcessor processor;
};

// Indices into the Scale and Keys choices. They must follow the order of those lists; Keys has a
// third entry, index 2, for all keys.
constexpr int major = 0;
constexpr int white = 0, black = 1;

// White keys are counted from middle C and play the scale's degrees in turn. Key 64 is the third
// white key, so it plays the third degree of C minor, E flat, note 63. Velocity and position are
// kept.
TEST_F (Remap, DefaultSettingsPlayCMinorOnTheWhiteKeys)
{
    EXPECT_EQ (press (1, 64, 100, 17), (Rows { noteOn (1, 63, 100, 17) }));
    EXPECT_EQ (release (1, 64, 40, 3), (Rows { noteOff (1, 63, 40, 3) }));

    // A black key plays nothing, press or release.
    EXPECT_EQ (press (1, 61), Rows {});
    EXPECT_EQ (release (1, 61), Rows {});
}

TEST_F (Remap, ReleaseEndsTheNoteItsPressStartedAfterASettingsChange)
{
    // In C major on the white keys each white key plays its own note, which makes the expected
    // numbers easy to read.
    settings (0, major, white, 0);
    EXPECT_EQ (press (1, 60), (Rows { noteOn (1, 60, 100, 0) }));

    // The octave changes while key 60 is down. The release must look up the note stored at the
    // press, 60; mapping the key afresh would give 72 and leave 60 sounding. Only the next press
    // uses the new octave.
    setPlain (*processor.octaveParam, 1.0f);
    EXPECT_EQ (release (1, 60), (Rows { noteOff (1, 60, 0, 0) }));
    EXPECT_EQ (press (1, 60), (Rows { noteOn (1, 72, 100, 0) }));
}

TEST_F (Remap, ACustomScalePlaysItsNotesAndAReleaseEndsWhatItsPressStarted)
{
    // D with a raised fourth: D E F G# A B C on the white keys from middle C.
    settings (2, major, white, 0);
    customScale ({ 2, 3, 6, 7, 9, 10 });
    EXPECT_STREQ (processor.getScale().name, "Ukrainian Dorian");
    // Key 65 is the fourth white key from middle C, so it plays the fourth degree: 62 + 6 = 68.
    // Key 60, the first, plays the root, 62.
    EXPECT_EQ (press (1, 65, 90), (Rows { noteOn (1, 68, 90, 0) }));
    EXPECT_EQ (press (1, 60, 90), (Rows { noteOn (1, 62, 90, 0) }));

    // The fourth back to a perfect one: held notes end as they started.
    processor.intervalParams[5]->setValueNotifyingHost (0.0f);
    // Index 5 is the interval of six semitones and index 4 the one of five, so the fourth degree
    // drops from 68 to 67 while the set keeps seven notes.
    processor.intervalParams[4]->setValueNotifyingHost (1.0f);
    EXPECT_EQ (release (1, 65), (Rows { noteOff (1, 68, 0, 0) }));
    EXPECT_EQ (press (1, 65, 90), (Rows { noteOn (1, 67, 90, 0) }));

    // Off again, the Scale choice plays: it kept its value.
    processor.customParam->setValueNotifyingHost (0.0f);
    EXPECT_EQ (release (1, 65), (Rows { noteOff (1, 67, 0, 0) }));
    EXPECT_EQ (release (1, 60), (Rows { noteOff (1, 62, 0, 0) }));
    EXPECT_EQ (press (1, 65, 90), (Rows { noteOn (1, 67, 90, 0) }));
    // This key tells the two scales apart: D major's seventh is 62 + 11 = 73, while the custom
    // set's is 62 + 10 = 72. Key 65 plays 67 in both.
    EXPECT_EQ (press (1, 71, 90), (Rows { noteOn (1, 73, 90, 0) })) << "D major's seventh";

    // The root alone: every white key a root, an octave apart.
    customScale ({});
    // With one note to the octave, each further white key climbs twelve semitones: key 60 plays 62
    // and key 62 plays 74.
    EXPECT_EQ (press (2, 62, 90), (Rows { noteOn (2, 74, 90, 0) }));
}

// A note may be held by more than one key. A further press ends it and starts it again, and only
// the release of the last key holding it sends the final note-off.
TEST_F (Remap, TwoKeysOnOneNoteRetriggerAndReleaseWithTheLastKey)
{
    settings (0, major, white, 0);
    EXPECT_EQ (press (1, 60), (Rows { noteOn (1, 60, 100, 0) }));

    // One octave down, key 72 maps to 60, the note key 60 is still holding.
    setPlain (*processor.octaveParam, -1.0f);
    // The note-off comes before the note-on at the same position; the other way round, the new
    // note would be cut off at once.
    EXPECT_EQ (press (1, 72, 90, 5), (Rows { noteOff (1, 60, 0, 5), noteOn (1, 60, 90, 5) }));
    EXPECT_EQ (release (1, 60), Rows {});
    // The final note-off takes its velocity and position from the key that let go last.
    EXPECT_EQ (release (1, 72, 10), (Rows { noteOff (1, 60, 10, 0) }));
}

TEST_F (Remap, KeyPressedTwiceFromHardwareAndScreen)
{
    settings (0, major, white, 0);

    juce::MidiBuffer midi;
    addNoteOn (midi, 1, 60, 100, 0);
    // The on-screen press waits in the keyboard state until the next block. Its velocity becomes
    // 0.8 * 127 = 101.6, rounded to 102.
    processor.keyboardState.noteOn (1, 60, 0.8f);
    EXPECT_EQ (process (midi), (Rows { noteOn (1, 60, 100, 0), noteOff (1, 60, 0, 0), noteOn (1, 60, 102, 0) }));

    // Both presses are of the same key on the same channel, so they count as one holder: the first
    // release ends the note, and the later one from the screen produces nothing.
    EXPECT_EQ (release (1, 60), (Rows { noteOff (1, 60, 0, 0) }));

    processor.keyboardState.noteOff (1, 60, 0.0f);
    EXPECT_EQ (process ({}), Rows {});
}

TEST_F (Remap, NotesBeyondTheRangeAreDroppedWithTheirReleases)
{
    // Three octaves up, key 93 would play 93 + 36 = 129, beyond MIDI's top note of 127, so it is
    // dropped rather than moved to a note in range. Key 91 lands exactly on 127 and still plays.
    settings (0, major, white, 3);
    EXPECT_EQ (press (1, 93), Rows {});
    EXPECT_EQ (release (1, 93), Rows {});
    EXPECT_EQ (press (1, 91), (Rows { noteOn (1, 127, 100, 0) }));
}

TEST_F (Remap, ChannelsAreTrackedIndependently)
{
    settings (0, major, white, 0);
    press (1, 64);
    // Note 64 already sounds on channel 1, yet there is no retrigger here, because holders are
    // kept for each channel.
    EXPECT_EQ (press (2, 64), (Rows { noteOn (2, 64, 100, 0) }));

    juce::MidiBuffer midi;
    // Controller 123 is All Notes Off. It passes through with no extra note-offs, since the
    // receiver ends the notes itself, but the keys held on that channel must be forgotten too. The
    // status byte 0xB1 means channel 2.
    addController (midi, 2, 123, 0, 7);
    EXPECT_EQ (process (midi), (Rows { { 7, { 0xB1, 123, 0 } } }));

    // Channel 2 forgot its keys; channel 1 still ends its note.
    EXPECT_EQ (release (2, 64), Rows {});
    EXPECT_EQ (release (1, 64), (Rows { noteOff (1, 64, 0, 0) }));
}

// Controller 120, All Sound Off, clears the key record as All Notes Off does. Without that, the
// late release would send a note-off for a note the receiver has already stopped.
TEST_F (Remap, AllSoundOffForgetsTheChannelsKeys)
{
    press (3, 64);
    juce::MidiBuffer midi;
    addController (midi, 3, 120, 0, 0);
    EXPECT_EQ (process (midi), (Rows { { 0, { 0xB2, 120, 0 } } }));
    EXPECT_EQ (release (3, 64), Rows {});
    // Pressed again after the reset, the key starts afresh with no retrigger.
    EXPECT_EQ (press (3, 64), (Rows { noteOn (3, 63, 100, 0) }));
}

// MIDI lets a note-on with velocity 0 stand for a release. It has to end the mapped note, 63, and
// must not count as a second press of key 64.
TEST_F (Remap, VelocityZeroNoteOnIsARelease)
{
    press (1, 64);
    juce::MidiBuffer midi;
    addNoteOn (midi, 1, 64, 0, 9);
    EXPECT_EQ (process (midi), (Rows { noteOff (1, 63, 0, 9) }));
}

// The bytes are brought into range in two ways. Note velocities are limited, so 0xC8 (200) becomes
// 127, while the pressure value keeps its low seven bits, so 0xC8 becomes 0x48.
TEST_F (Remap, OutOfRangeDataBytesComeOutAsValidMidi)
{
    juce::MidiBuffer midi;
    addBytes (midi, { 0x90, 64, 0xC8 }, 0);
    addBytes (midi, { 0xA0, 64, 0xC8 }, 1);
    addBytes (midi, { 0x80, 64, 0xFF }, 2);
    EXPECT_EQ (process (midi), (Rows { noteOn (1, 63, 127, 0), { 1, { 0xA0, 63, 0x48 } }, noteOff (1, 63, 127, 2) }));
}

// Pressure names a key, so it has to be moved to the note that key started, or the receiver would
// apply it to the wrong one. Pressure for a key with no note sounding is dropped.
TEST_F (Remap, PolyphonicPressureFollowsTheMappedNote)
{
    juce::MidiBuffer midi;
    addNoteOn (midi, 1, 64, 100, 0);
    addBytes (midi, { 0xA0, 64, 33 }, 4);
    addBytes (midi, { 0xA0, 65, 33 }, 5); // not sounding
    EXPECT_EQ (process (midi), (Rows { noteOn (1, 63, 100, 0), { 4, { 0xA0, 63, 33 } } }));
}

// One event per position shows that nothing is moved or reordered: only the note-on and note-off
// are rewritten, from 64 to 63, and the messages between them keep their bytes.
TEST_F (Remap, EverythingElsePassesUnchangedInPlace)
{
    std::vector<int> sysex { 0xF0 };
    // The data bytes are 1 to 18, all below 0x80 as system exclusive requires. With the start and
    // end bytes the message is 20 bytes long, so it also covers messages longer than three bytes.
    for (int i = 1; i < 19; ++i)
        sysex.push_back (i);
    sysex.push_back (0xF7);
    ASSERT_EQ (sysex.size(), 20u);

    juce::MidiBuffer midi;
    addBytes (midi, sysex, 0);
    addNoteOn (midi, 1, 64, 100, 1);
    addBytes (midi, { 0xE0, 0x12, 0x40 }, 2);
    addBytes (midi, { 0xC4, 7 }, 3);
    addController (midi, 1, 1, 64, 4);
    addBytes (midi, { 0xD0, 50 }, 5);
    addNoteOff (midi, 1, 64, 0, 6);
    addBytes (midi, { 0xF8 }, 7);

    EXPECT_EQ (process (midi),
               (Rows { { 0, sysex },
                       noteOn (1, 63, 100, 1),
                       { 2, { 0xE0, 0x12, 0x40 } },
                       { 3, { 0xC4, 7 } },
                       { 4, { 0xB0, 1, 64 } },
                       { 5, { 0xD0, 50 } },
                       noteOff (1, 63, 0, 6),
                       { 7, { 0xF8 } } }));
}

// Some hosts call with no samples at all. Clicks waiting in the keyboard state still have to come
// out then, at position 0, or the note would start or end late.
TEST_F (Remap, ScreenKeyboardNotesAreRewrittenEvenInAnEmptyBlock)
{
    processor.keyboardState.noteOn (1, 64, 0.8f);
    EXPECT_EQ (process ({}, 0), (Rows { noteOn (1, 63, 102, 0) }));
    // The keyboard state keeps the key that was clicked, 64, and not the note it plays, 63.
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 64));

    processor.keyboardState.noteOff (1, 64, 0.0f);
    EXPECT_EQ (process ({}, 0), (Rows { noteOff (1, 63, 0, 0) }));
}

// The on-screen keyboard shows the keys as played, so the state must read the incoming MIDI before
// the remapper rewrites it; afterwards it would light key 63.
TEST_F (Remap, HeldKeysAreRecordedBeforeRemapping)
{
    press (5, 64);
    EXPECT_TRUE (processor.keyboardState.isNoteOn (5, 64));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (5, 63));

    juce::MidiBuffer midi;
    // All Notes Off also has to clear the keys shown as held.
    addController (midi, 5, 123, 0, 0);
    process (midi);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (5, 64));
}

// A click goes in after the host's events at its position and before the
// later ones, with or without a long message in the block.
TEST_F (Remap, ScreenClicksGoInAmongTheHostsEventsInTimeOrder)
{
    const std::vector<int> sysex { 0xF0, 1, 2, 3, 4, 5, 0xF7 };
    for (const bool withSysex : { false, true })
    {
        SCOPED_TRACE (withSysex ? "with system exclusive" : "short messages only");
        juce::MidiBuffer midi;
        addNoteOn (midi, 1, 62, 100, 0);
        if (withSysex)
            addBytes (midi, sysex, 0);
        addNoteOn (midi, 1, 65, 100, 5);
        // The click carries no position of its own in the block; it is put in at position 0 when
        // the block is processed.
        processor.keyboardState.noteOn (1, 64, 0.8f);

        Rows expected { noteOn (1, 62, 100, 0) };
        if (withSysex)
            expected.push_back ({ 0, sysex });
        expected.push_back (noteOn (1, 63, 102, 0));
        expected.push_back (noteOn (1, 65, 100, 5));
        EXPECT_EQ (process (midi), expected);

        for (const int key : { 62, 64, 65 })
            EXPECT_TRUE (processor.keyboardState.isNoteOn (1, key)) << key;

        // All three keys are let go before the loop runs again, so the second pass starts with
        // nothing held and its presses cause no retrigger note-offs.
        processor.keyboardState.noteOff (1, 64, 0.0f);
        juce::MidiBuffer releases;
        addNoteOff (releases, 1, 62, 0, 1);
        addNoteOff (releases, 1, 65, 0, 1);
        EXPECT_EQ (process (releases), (Rows { noteOff (1, 63, 0, 0), noteOff (1, 62, 0, 1), noteOff (1, 65, 0, 1) }));
    }
}

// A host prepares again in the middle of a performance (Ardour at each
// bounce's start and end): the keys held before it still end their notes,
// whether they came from the host or from the on-screen keyboard.
TEST_F (Remap, KeysHeldWhileTheHostPreparesAgainStillEndTheirNotes)
{
    press (1, 64); // sounds 63
    processor.keyboardState.noteOn (2, 62, 1.0f);
    EXPECT_EQ (process ({}), (Rows { noteOn (2, 62, 127, 0) }));

    // Neither releasing nor preparing may clear the held keys. The octave changes in between, so a
    // release that mapped its key afresh would give 75 and 74 instead of 63 and 62.
    processor.releaseResources();
    settings (0, major, white, 1);
    processor.prepareToPlay (96000.0, 128);

    EXPECT_EQ (release (1, 64), (Rows { noteOff (1, 63, 0, 0) }));
    processor.keyboardState.noteOff (2, 62, 0.0f);
    EXPECT_EQ (process ({}), (Rows { noteOff (2, 62, 0, 0) }));
}

TEST_F (Remap, BypassEndsNotesPressedBeforeItAndTracksNotesPressedDuringIt)
{
    press (1, 64); // sounds 63

    juce::MidiBuffer duringBypass;
    // Bypass does not simply pass the MIDI through: a release of key 64 left unchanged would miss
    // note 63, which the key started before the bypass. New presses sound as their own key and are
    // recorded for later releases.
    addNoteOff (duringBypass, 1, 64, 20, 2);
    addNoteOn (duringBypass, 1, 62, 100, 3);
    addBytes (duringBypass, { 0xE0, 0, 0x40 }, 4);
    EXPECT_EQ (process (duringBypass, 64, true),
               (Rows { noteOff (1, 63, 20, 2), noteOn (1, 62, 100, 3), { 4, { 0xE0, 0, 0x40 } } }));

    // After the bypass the key still ends the note that it started.
    EXPECT_EQ (release (1, 62), (Rows { noteOff (1, 62, 0, 0) }));
}

// A zone key taken as a switch, pressed again while bypassed, sounds as
// itself; its release after the bypass ends that note.
TEST_F (Remap, AZoneKeyPressedAgainWhileBypassedIsReleasedAfterIt)
{
    processor.switchesParam->setValueNotifyingHost (1.0f);
    // The key is worked out from the zone setting, so it lies inside the zone whatever the default
    // is.
    const int zoneKey = tonvale::zoneLowestKey (processor.zoneParam->get()) + 4;
    // The press produces no note, because the key acts as a switch.
    EXPECT_EQ (press (1, zoneKey), Rows {});

    juce::MidiBuffer again;
    addNoteOn (again, 1, zoneKey, 90, 5);
    EXPECT_EQ (process (again, 64, true), (Rows { noteOn (1, zoneKey, 90, 5) }));
    // The switches apply again here, but the release must still find the note started under
    // bypass. Treating it only as a switch release would leave that note sounding.
    EXPECT_EQ (release (1, zoneKey), (Rows { noteOff (1, zoneKey, 0, 0) }));
}

TEST_F (Remap, BypassKeepsOneNoteOffForEveryNoteOn)
{
    settings (0, major, black, 0);
    // Key 61 is the first black key from middle C, so it plays the first degree, note 60.
    EXPECT_EQ (press (1, 61), (Rows { noteOn (1, 60, 100, 0) }));

    // Bypassed, key 60 sounds itself, on top of the note key 61 already holds.
    juce::MidiBuffer midi;
    addNoteOn (midi, 1, 60, 90, 1);
    EXPECT_EQ (process (midi, 64, true), (Rows { noteOff (1, 60, 0, 1), noteOn (1, 60, 90, 1) }));

    // Keys 61 and 60 both hold note 60 now, so the first release is silent and the second ends the
    // note.
    EXPECT_EQ (release (1, 61), Rows {});
    EXPECT_EQ (release (1, 60), (Rows { noteOff (1, 60, 0, 0) }));
}

// Long random streams on a few channels: after every block the tables agree,
// every output note-on is matched by at most one note-off before the next
// note-on, and once every key is up no note is left sounding.
TEST (RemapProperty, RandomStreamsLeaveNoNoteSounding)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        // Names the seed in a failure message, so that the failing stream can be run again.
        SCOPED_TRACE (seed);
        std::mt19937 rng (seed);
        // The generator is captured by reference so that each call moves it on; a copy would
        // repeat numbers.
        auto uniform = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

        // As the VST3 wrapper makes it, so that blocks too full for the
        // format are thinned and partly held back for the next block. (The
        // LV2 plug-in's run() has the same test in tests/lv2.)
        auto owner = tonvale::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
        auto& processor = *owner;
        const auto budget = tonvale::OutputBudget::vst3();
        processor.prepareToPlay (44100.0, 256);

        // Two views of the same stream: held follows the keys going in, sounding the notes coming
        // out. Both have four channels, to match the random channel range of 0 to 3 below.
        std::array<std::array<bool, 128>, 4> held {};
        std::array<std::array<bool, 128>, 4> sounding {};

        // A failed ASSERT inside this lambda returns from the lambda only, so the block loop has
        // to check HasFatalFailure itself.
        auto runBlock = [&] (juce::MidiBuffer& midi, int numSamples, bool bypassed)
        {
            juce::AudioBuffer<float> audio (2, numSamples);
            if (bypassed)
                processor.processBlockBypassed (audio, midi);
            else
                processor.processBlock (audio, midi);
            ASSERT_TRUE (processor.getRemapper().noteTablesAgree());

            // The size of the output is added up as the format counts it. The processor must keep
            // within the capacity by thinning and holding back events, however full the input was.
            int cost = 0;
            for (const auto event : midi)
                cost += budget.costOf (event.numBytes);
            ASSERT_LE (cost, budget.capacity) << "more than the format carries";

            for (const auto event : midi)
            {
                const auto message = event.getMessage();
                ASSERT_GE (event.samplePosition, 0);
                // A block of no samples may still carry events at position 0, hence the limit of
                // at least 1.
                ASSERT_LT (event.samplePosition, juce::jmax (1, numSamples));
                const int c = message.getChannel() - 1;

                if (message.isNoteOn())
                {
                    // Together with the note-off check below, this makes note-ons and note-offs
                    // alternate strictly on each note.
                    ASSERT_FALSE (sounding[(size_t) c][(size_t) message.getNoteNumber()])
                        << "note-on over a sounding note";
                    sounding[(size_t) c][(size_t) message.getNoteNumber()] = true;
                }
                else if (message.isNoteOff())
                {
                    ASSERT_TRUE (sounding[(size_t) c][(size_t) message.getNoteNumber()])
                        << "note-off for a silent note";
                    sounding[(size_t) c][(size_t) message.getNoteNumber()] = false;
                }
                else if (message.isAllNotesOff() || message.isAllSoundOff())
                {
                    // The receiver silences the whole channel here, so a note-on may follow
                    // without a note-off.
                    sounding[(size_t) c].fill (false);
                }
            }
        };

        for (int block = 0; block < 400; ++block)
        {
            // About one block in four changes the settings, often with keys down, so releases
            // regularly meet a mapping other than the one their press used.
            if (uniform (0, 3) == 0)
            {
                setPlain (*processor.rootParam, (float) uniform (0, 11));
                setPlain (*processor.scaleParam, (float) uniform (0, 13));
                setPlain (*processor.layoutParam, (float) uniform (0, 2));
                setPlain (*processor.octaveParam, (float) uniform (-3, 3));
                processor.customParam->setValueNotifyingHost ((float) uniform (0, 1));
                for (auto* interval : processor.intervalParams)
                    interval->setValueNotifyingHost ((float) uniform (0, 1));
            }

            const int numSamples = uniform (0, 64);
            // Now and then a block far fuller than a format carries.
            const bool overFull = uniform (0, 30) == 0;
            juce::MidiBuffer midi;
            for (int i = overFull ? uniform (1500, 3000) : uniform (0, 8); i > 0; --i)
            {
                const int c = uniform (0, 3);
                const int key = uniform (36, 96);
                // With no samples, jmax keeps the upper bound at 0, so the range stays valid.
                const int position = uniform (0, juce::jmax (0, numSamples - 1));
                const int kind = uniform (0, 20);

                // Over-full blocks turn kinds 0 to 7 into controllers, which leaves only kind 8
                // for presses. Controller numbers stop at 119 because 120 and above are channel
                // mode messages, some of which end notes.
                if (overFull && kind < 8)
                    addController (midi, c + 1, uniform (1, 119), uniform (0, 127), position);
                else if (kind < 9)
                    addNoteOn (midi, c + 1, key, uniform (1, 127), position);
                else if (kind < 15)
                    addNoteOff (midi, c + 1, key, uniform (0, 127), position);
                else if (kind < 19)
                    addNoteOn (midi, c + 1, key, 0, position);
                else
                    addController (midi, c + 1, 123, 0, position);
            }

            // The keys held once the block has played, in the order it plays.
            for (const auto event : midi)
            {
                // This loop has to run on the finished buffer, which is sorted by position, and
                // before runBlock, which rewrites it. All Notes Off does not clear held, since the
                // key is still physically down; its later release must then do no harm.
                const auto message = event.getMessage();
                if (message.isNoteOnOrOff())
                    held[(size_t) message.getChannel() - 1][(size_t) message.getNoteNumber()] = message.isNoteOn();
            }

            runBlock (midi, numSamples, uniform (0, 5) == 0);
            if (HasFatalFailure())
                return;
        }

        juce::MidiBuffer releaseAll;
        for (size_t c = 0; c < held.size(); ++c)
            for (size_t key = 0; key < 128; ++key)
                if (held[c][key])
                    addNoteOff (releaseAll, (int) c + 1, (int) key, 0, 0);
        runBlock (releaseAll, 32, uniform (0, 1) == 0);
        // The releases may not all fit in one block, so empty blocks give the processor room to
        // send what it held back. The limit of four keeps a remainder that is never sent from
        // looping for ever.
        for (int i = 0; i < 4 && processor.getRemapper().hasCarried(); ++i)
        {
            juce::MidiBuffer empty;
            runBlock (empty, 32, false);
        }
        EXPECT_FALSE (processor.getRemapper().hasCarried());

        for (size_t c = 0; c < sounding.size(); ++c)
            for (size_t note = 0; note < 128; ++note)
                EXPECT_FALSE (sounding[c][note]) << "channel " << c + 1 << " note " << note << " left sounding";
    }
}

TEST (Parameters, ExposeTheirNamesTextsAndDefaults)
{
    TonvaleProcessor processor;

    struct Case
    {
        const char* id;
        const char* name;
        const char* defaultText;
        int numSteps;
        const char* minText;
        const char* maxText;
        // Rows that leave this out get version hint 2; the others state 1 or 3.
        int versionHint = 2;
    };

    // In the order hosts list and automate them: the first four never move.
    const Case cases[] {
        { "root", "Root", "C", 12, "C", "B", 1 },
        { "scale", "Scale", "Minor", 14, "Major", "Hungarian Minor", 1 },
        { "layout", "Keys", "White keys", 3, "White keys", "All keys", 1 },
        { "octave", "Octave", "0", 7, "-3", "+3", 1 },
        { "custom", "Custom scale", "Off", 2, "Off", "On" },
        { "interval1", "Minor 2nd", "Off", 2, "Off", "On" },
        { "interval2", "Major 2nd", "On", 2, "Off", "On" },
        { "interval3", "Minor 3rd", "On", 2, "Off", "On" },
        { "interval4", "Major 3rd", "Off", 2, "Off", "On" },
        { "interval5", "Perfect 4th", "On", 2, "Off", "On" },
        { "interval6", "Tritone", "Off", 2, "Off", "On" },
        { "interval7", "Perfect 5th", "On", 2, "Off", "On" },
        { "interval8", "Minor 6th", "On", 2, "Off", "On" },
        { "interval9", "Major 6th", "Off", 2, "Off", "On" },
        { "interval10", "Minor 7th", "On", 2, "Off", "On" },
        { "interval11", "Major 7th", "Off", 2, "Off", "On" },
        { "switches", "Switch keys", "Off", 2, "Off", "On", 3 },
        { "zone", "Switch zone", "C1", 9, "C-1", "C7", 3 },
        { "programs", "Program change", "Off", 2, "Off", "On", 3 },
    };

    const auto& parameters = processor.getParameters();
    // A fatal check, because the loop below uses the parameter's index to read the table.
    ASSERT_EQ (parameters.size(), (int) std::size (cases));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& c = cases[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (c.id);

        EXPECT_EQ (parameter->getParameterID(), c.id);
        EXPECT_EQ (parameter->getVersionHint(), c.versionHint);
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.defaultText);
        EXPECT_EQ (parameter->getNumSteps(), c.numSteps);
        EXPECT_TRUE (parameter->isDiscrete());
        EXPECT_TRUE (parameter->isAutomatable());
        // The ends of the normalised range, 0 and 1, must show the first and last choice.
        EXPECT_EQ (parameter->getText (0.0f, 100), c.minText);
        EXPECT_EQ (parameter->getText (1.0f, 100), c.maxText);
    }

    const juce::AudioProcessorParameter& octave = *processor.octaveParam;
    // Positive octaves carry a plus sign, while the default shows a plain 0.
    EXPECT_EQ (octave.getText (processor.octaveParam->convertTo0to1 (1.0f), 100), "+1");
    EXPECT_EQ (octave.getText (processor.octaveParam->convertTo0to1 (-2.0f), 100), "-2");
    // The zone by its lowest C, middle C being C4; a host may type it so.
    const juce::AudioProcessorParameter& zone = *processor.zoneParam;
    EXPECT_EQ (zone.getText (processor.zoneParam->convertTo0to1 (4.0f), 100), "C4");
    // Typed text may be in lower case, have spaces around it or be a bare number. C12 lies above
    // the highest zone and is brought down to 7.
    for (const auto& [text, value] : { std::pair { "C4", 4 }, { "c-1", -1 }, { " C7 ", 7 }, { "3", 3 }, { "C12", 7 } })
        EXPECT_EQ (processor.zoneParam->convertFrom0to1 (zone.getValueForText (text)), (float) value) << text;
    // The catalogue's order is the choice order.
    ASSERT_EQ (processor.scaleParam->choices.size(), (int) tonvale::scales().size());
    // The parameter stores an index, so a list in another order would show one scale's name and
    // play another.
    for (size_t i = 0; i < tonvale::scales().size(); ++i)
        EXPECT_EQ (processor.scaleParam->choices[(int) i], tonvale::scales()[i].name);
    // The position in the list is the number of semitones above C, so Eb at index 3 is three
    // semitones up.
    EXPECT_EQ (processor.rootParam->choices,
               juce::StringArray ({ "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" }));
}

// A careless host sets values beyond 0 to 1, with or without telling anyone:
// every setting reads back within range, at the end nearest what was sent,
// and that end is what plays.
TEST (Parameters, ValuesBeyondTheRangeReadBackAtItsEnds)
{
    TonvaleProcessor processor;
    // The order matters: 0.7 comes last, and the checks after the loop rely on the state it
    // leaves.
    for (const float sent : { -2.0f, 3.0f, 0.7f })
        for (const bool notify : { false, true })
            for (auto* parameter : processor.getParameters())
            {
                SCOPED_TRACE (parameter->getName (100) + " set to " + juce::String (sent));
                if (notify)
                    parameter->setValueNotifyingHost (sent);
                else
                    parameter->setValue (sent);
                const float value = parameter->getValue();
                EXPECT_GE (value, 0.0f);
                EXPECT_LE (value, 1.0f);
                // For 0.7 no exact value is expected, since a stepped parameter may move to its
                // nearest step; it only has to stay within the range.
                if (sent > 1.0f || sent < 0.0f)
                {
                    EXPECT_EQ (value, sent > 1.0f ? 1.0f : 0.0f);
                }
            }

    // The last values sent were 0.7: every toggle is on, and says so.
    EXPECT_TRUE (processor.customParam->get());
    // A toggle must read back as exactly 1, not as the 0.7 it was sent.
    for (const juce::AudioProcessorParameter* interval : processor.intervalParams)
        EXPECT_EQ (interval->getValue(), 1.0f);
    // With all eleven intervals on, and the root that is always part of the set, the custom scale
    // holds all twelve pitches.
    EXPECT_EQ (processor.getSettings().customSet, tonvale::everyPitch);
}

TEST (Processor, GetScaleFollowsTheScaleChoice)
{
    TonvaleProcessor processor;
    EXPECT_STREQ (processor.getScale().name, "Minor");
    setPlain (*processor.scaleParam, 13.0f);
    EXPECT_STREQ (processor.getScale().name, "Hungarian Minor");
    // The normalised value 1 is the last of the fourteen choices, index 13, so this is the same
    // scale reached without the plain value conversion.
    processor.scaleParam->setValueNotifyingHost (1.0f);
    EXPECT_STREQ (processor.getScale().name, "Hungarian Minor");
}

TEST (Processor, IdentityBusesAndPrograms)
{
    TonvaleProcessor processor;
    EXPECT_EQ (processor.getName(), "Tonvale");
    // Although it works on MIDI, the plug-in presents itself with a stereo output and no audio
    // input, and does not report itself as a MIDI effect.
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    // A root other than the default shows that selecting or renaming the only program leaves the
    // settings alone; a reset would bring the index back to 0.
    setPlain (*processor.rootParam, 4.0f);
    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.rootParam->getIndex(), 4);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (Processor, PrepareToPlayKeepsTheSettings)
{
    TonvaleProcessor processor;
    setPlain (*processor.scaleParam, 7.0f);
    setPlain (*processor.octaveParam, -2.0f);
    // Prepared twice, with different rates and block sizes, as a host may do at any time; the
    // settings must not return to their defaults.
    processor.prepareToPlay (44100.0, 512);
    processor.prepareToPlay (192000.0, 32);
    EXPECT_EQ (processor.scaleParam->getIndex(), 7);
    EXPECT_EQ (processor.octaveParam->get(), -2);
    EXPECT_TRUE (processor.getRemapper().noteTablesAgree());
}

} // namespace
