// SPDX-License-Identifier: GPL-3.0-or-later

// One thread plays blocks as a host's audio thread does, while the message
// thread does everything a host and a player do at once: automates all four
// settings, saves and restores the state, clicks keys on the on-screen
// keyboard and opens and closes the editor. Built with ThreadSanitizer, this
// is where a data race between the two would show.

#include "ComponentTestHelpers.h"
#include "MidiTestHelpers.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

namespace
{

using tonvale::test::mouseAt;
using tonvale::test::pumpMessages;

TEST (Stress, AudioThreadAndMessageThreadTogether)
{
    TonvaleProcessor processor;
    processor.prepareToPlay (44100.0, 128);

    std::atomic<bool> running { true };
    std::atomic<int> blocksPlayed { 0 };

    std::thread audio (
        [&]
        {
            std::mt19937 rng (7);
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            while (running)
            {
                midi.clear();
                const int key = std::uniform_int_distribution<int> (36, 96) (rng);
                const int channel = std::uniform_int_distribution<int> (2, 4) (rng);
                tonvale::test::addNoteOn (midi, channel, key, 90, 3);
                tonvale::test::addNoteOff (midi, channel, key + 2, 0, 40);
                processor.processBlock (buffer, midi);
                ++blocksPlayed;
                std::this_thread::yield();
            }
        });

    std::mt19937 rng (11);
    auto uniform = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

    // How many blocks the audio thread gets depends on the scheduler alone,
    // so the message thread goes on working until the audio thread has played
    // enough of them beside it. Only a hang reaches the deadline.
    constexpr int minimumRounds = 40;
    constexpr int blocksWanted = 200;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 90000.0;
    auto beforeDeadline = [deadline] { return juce::Time::getMillisecondCounterHiRes() < deadline; };

    for (int round = 0; round < minimumRounds || (blocksPlayed < blocksWanted && beforeDeadline()); ++round)
    {
        auto editor = std::make_unique<TonvaleEditor> (processor);
        auto& keyboard = editor->getView().getContent().getKeyboard();

        for (int step = 0; step < 25; ++step)
        {
            // Automation, as a host sends it.
            auto& parameter = *processor.getParameters()[uniform (0, 3)];
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost ((float) uniform (0, 10) / 10.0f);
            parameter.endChangeGesture();

            if (step % 5 == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int) state.getSize());
            }

            const auto key = keyboard.getKeyBounds (uniform (48, 83)).getCentre();
            keyboard.mouseDown (mouseAt (keyboard, key));
            pumpMessages();
            editor->getView().getContent().refresh();
            keyboard.refreshHeldKeys();
            keyboard.mouseUp (mouseAt (keyboard, key));
        }

        // Closed in the middle of a drag, now and then.
        if (round % 3 == 0)
            keyboard.mouseDown (mouseAt (keyboard, keyboard.getKeyBounds (60).getCentre()));
        editor.reset();
        pumpMessages();
    }

    // Let the audio thread catch up with the last clicks, then stop it.
    const int target = blocksPlayed + 10;
    while (blocksPlayed < target && beforeDeadline())
        std::this_thread::yield();
    running = false;
    audio.join();

    ASSERT_GE (blocksPlayed.load(), std::max (target, blocksWanted)) << "the audio thread stalled";
    EXPECT_TRUE (processor.getRemapper().noteTablesAgree());
    // The host plays on channels 2 to 4; the mouse on channel 1 left nothing held.
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (processor.keyboardState.isNoteOn (1, note)) << note;
}

} // namespace
