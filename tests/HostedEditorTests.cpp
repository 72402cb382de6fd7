// SPDX-License-Identifier: GPL-3.0-or-later

// The plug-in's own window, opened through JUCE's VST3 hosting code on a real
// X display (the tests run under Xvfb) while another thread plays blocks as a
// host's audio thread does.

#include "ComponentTestHelpers.h"
#include "HostingHelpers.h"
#include "MidiTestHelpers.h"
#include "X11Screen.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{

namespace screen = tonvale::test::screen;
using tonvale::test::Row;

using tonvale::test::findParameter;

// Runs the message loop, which drives the plug-in's window too, for a while.
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        tonvale::test::pumpMessages();
        juce::Thread::sleep (5);
    }
}

// Runs the message loop until the condition holds, for at most a time that
// only a hang uses up, and returns the condition. How soon the window shows
// a change or the audio thread plays it depends on the machine's load.
bool runMessageLoopUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000u;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        tonvale::test::pumpMessages();
        juce::Thread::sleep (5);
    }
    return condition();
}

// Plays empty blocks on its own thread and keeps what comes out.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instanceIn)
        : instance (instanceIn)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    std::vector<Row> takeOutput()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (output, {});
    }

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        while (running)
        {
            midi.clear();
            instance.processBlock (audio, midi);
            if (! midi.isEmpty())
            {
                const std::scoped_lock lock (mutex);
                for (const auto& row : tonvale::test::rowsOf (midi))
                    output.push_back (row);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> running { true };
    std::mutex mutex;
    std::vector<Row> output;
    std::thread thread;
};

constexpr std::uint32_t lightKey = 0xFFE8E8E8, darkWhiteKey = 0xFF222222;

TEST (HostedEditor, OpensFollowsTheHostResizesAndReleasesItsNoteOnClosing)
{
    if (! screen::available())
        GTEST_SKIP() << "needs an X display: run through ctest, which starts Xvfb";

    auto instance = tonvale::test::loadBundle (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    {
        AudioThread audio (*instance);
        const juce::Point<int> origin (40, 40);

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 620);
        EXPECT_EQ (editor->getHeight(), 648);
        editor->setTopLeftPosition (origin);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // Design units to screen pixels at the editor's scale.
        auto onScreen = [&editor, origin] (float x, float y)
        {
            const float scale = (float) editor->getWidth() / 620.0f;
            return origin + juce::Point<int> (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
        };
        const auto key48 = [&] { return onScreen (28.0f + 10.0f, 474.0f + 80.0f); };
        const auto key48Shows = [&] (std::uint32_t colour)
        { return [&, colour] { return screen::pixelAt (key48().x, key48().y) == colour; }; };

        // Whatever comes out of the audio thread, gathered until something has.
        std::vector<Row> output;
        const auto someOutput = [&]
        {
            for (auto& row : audio.takeOutput())
                output.push_back (std::move (row));
            return ! output.empty();
        };

        runMessageLoopUntil (key48Shows (lightKey));

        EXPECT_EQ (screen::pixelAt (0, 0), 0xFF000000u) << "the root window around the editor";
        EXPECT_EQ (screen::pixelAt (key48().x, key48().y), lightKey) << "C minor on the white keys: key 48 plays";

        // The host switches to the black keys: the next display refresh shows it.
        findParameter (*instance, "layout")->setValue (0.5f);
        runMessageLoopUntil (key48Shows (darkWhiteKey));
        EXPECT_EQ (screen::pixelAt (key48().x, key48().y), darkWhiteKey) << "on the black keys, key 48 plays nothing";

        editor->setSize (930, 972);
        runMessageLoopUntil (
            [&]
            {
                return key48Shows (darkWhiteKey)()
                       && screen::pixelAt (onScreen (300.0f, 613.0f).x, onScreen (300.0f, 613.0f).y) == 0xFF0A0A0Au;
            });
        EXPECT_EQ (screen::pixelAt (key48().x, key48().y), darkWhiteKey) << "scaled by 1.5";
        EXPECT_EQ (screen::pixelAt (onScreen (300.0f, 613.0f).x, onScreen (300.0f, 613.0f).y), 0xFF0A0A0Au);

        // Press C#4, which the black keys' C minor maps to middle C.
        audio.takeOutput();
        const float w = 564.0f / 21.0f;
        const auto cSharp = onScreen (28.0f + 7.0f * w + w, 474.0f + 10.0f);
        screen::moveTo (cSharp.x, cSharp.y);
        runMessageLoop (200);
        screen::pressButton();
        runMessageLoopUntil (someOutput);
        // A little longer, where a second note would show.
        runMessageLoop (100);
        someOutput();
        const auto afterPress = std::exchange (output, {});
        ASSERT_EQ (afterPress.size(), 1u);
        EXPECT_EQ (afterPress[0].bytes, (std::vector<int> { 0x90, 60, 102 }));

        // Closed while the mouse still holds the key: the note ends.
        editor.reset();
        runMessageLoopUntil (someOutput);
        screen::releaseButton();
        runMessageLoop (100);
        someOutput();
        const auto afterClosing = std::exchange (output, {});
        ASSERT_EQ (afterClosing.size(), 1u);
        EXPECT_EQ (afterClosing[0].bytes, (std::vector<int> { 0x80, 60, 0 }));

        // Reopened at the width it had.
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 930);
        EXPECT_EQ (editor->getHeight(), 972);
        editor->addToDesktop (0);
        editor->setVisible (true);
        runMessageLoop (300);
        editor.reset();
    }

    instance->releaseResources();
}

// The host's view of the gestures on a parameter, whichever thread tells it.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        const std::scoped_lock lock (mutex);
        text += starting ? "b" : "e";
    }
    juce::String get()
    {
        const std::scoped_lock lock (mutex);
        return text;
    }

    std::mutex mutex;
    juce::String text;
};

// The keyboard alone, typed through the X server into the plug-in's window:
// Tab to the scale row, Right to the next scale, and the focus mark on it.
TEST (HostedEditor, TheComputerKeyboardChangesTheScaleAndTheWindowShowsWhere)
{
    if (! screen::available())
        GTEST_SKIP() << "needs an X display: run through ctest, which starts Xvfb";

    auto instance = tonvale::test::loadBundle (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    auto* scale = findParameter (*instance, "scale");
    ASSERT_NE (scale, nullptr);
    GestureLog gestures;
    scale->addListener (&gestures);

    {
        AudioThread audio (*instance);
        const juce::Point<int> origin (40, 40);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (origin);
        editor->addToDesktop (0);
        editor->setVisible (true);

        const auto at = [origin] (int x, int y) { return screen::pixelAt (origin.x + x, origin.y + y); };
        constexpr std::uint32_t lit = 0xFFF5F5F5, fog = 0xFF4C5C66, background = 0xFF0A0A0A;
        // The scale buttons' left edges, in the design's units (the window is at scale 1).
        const int minorX = 104 + 70, dorianX = 104 + 141, rowY = 144 + 15;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return at (minorX + 10, rowY - 10) == lit; }))
            << "the window shows Minor lit";

        // A click on the header gives the window the keyboard; nothing shows it.
        const auto header = origin + juce::Point<int> (300, 40);
        screen::moveTo (header.x, header.y);
        runMessageLoop (100);
        screen::pressButton();
        screen::releaseButton();
        runMessageLoop (300);
        EXPECT_EQ (at (minorX + 2, rowY), lit) << "no mark after a click";

        screen::typeKey (screen::tabKey);
        runMessageLoop (100);
        screen::typeKey (screen::rightKey);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return juce::roundToInt (scale->getValue() * 13.0f) == 2; }))
            << "the host sees Dorian";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return gestures.get() == "be"; }))
            << "one complete gesture: " << gestures.get();

        // Dorian lit, with the mark inside its edge; Minor plain again.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return at (dorianX + 2, rowY) == fog; }));
        EXPECT_EQ (at (dorianX + 2, rowY), fog);
        EXPECT_EQ (at (dorianX + 3, rowY), fog);
        EXPECT_EQ (at (dorianX + 10, rowY - 10), lit);
        EXPECT_EQ (at (minorX + 10, rowY - 10), background);

        editor.reset();
        runMessageLoop (50);
    }

    scale->removeListener (&gestures);
    instance->releaseResources();
}

TEST (HostedEditor, OpenedAndClosedAgainAndAgainWhilePlaying)
{
    if (! screen::available())
        GTEST_SKIP() << "needs an X display: run through ctest, which starts Xvfb";

    auto instance = tonvale::test::loadBundle (44100.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 256);

    {
        AudioThread audio (*instance);
        for (int round = 0; round < 12; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            if (round % 2 == 0)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
            findParameter (*instance, "root")->setValue ((float) round / 11.0f);
            runMessageLoop (round % 3 == 0 ? 150 : 20);
            editor.reset();
            runMessageLoop (10);
        }
        EXPECT_TRUE (audio.takeOutput().empty());
    }

    instance->releaseResources();
}

} // namespace
