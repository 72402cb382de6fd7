// SPDX-License-Identifier: GPL-3.0-or-later

// The LV2 editor's window beside the VST3 one, in one process on a private X
// display: what assistive technology meets and where Tab takes the focus
// must be the same in both. The window is built from the LV2 editor's own
// sources, on a parent window the test makes; its host is a URID map and a
// write function that forgets.

#include "ComponentTestHelpers.h"
#include "HostConnection.h"
#include "Lv2Protocol.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "UiWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{

using tonvale::test::pumpMessages;

bool runUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000u;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        juce::Thread::sleep (5);
    }
    return condition();
}

// The tree under a handler as indented lines: role, title, value, state.
void walk (juce::AccessibilityHandler& handler, int depth, std::vector<std::string>& lines)
{
    for (auto* child : handler.getChildren())
    {
        juce::String line = juce::String::repeatedString ("  ", depth) + juce::String ((int) child->getRole()) + " \""
                            + child->getTitle() + "\"";
        if (const auto* value = child->getValueInterface())
            line << " = \"" << value->getCurrentValueAsString() << "\"";
        if (child->getCurrentState().isChecked())
            line << " (checked)";
        lines.push_back (line.toStdString());
        walk (*child, depth + 1, lines);
    }
}

std::vector<std::string> treeOf (juce::Component& window)
{
    std::vector<std::string> lines;
    if (auto* handler = window.getAccessibilityHandler())
    {
        lines.push_back (juce::String ((int) handler->getRole()).toStdString() + " \""
                         + handler->getTitle().toStdString() + "\"");
        walk (*handler, 1, lines);
    }
    return lines;
}

juce::String focusedTitle()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* handler = focused != nullptr ? focused->getAccessibilityHandler() : nullptr;
    return handler != nullptr ? handler->getTitle() : juce::String ("(nothing)");
}

// The titles Tab and then Shift-Tab reach from the first root button, as the
// window's peer passes the keys on.
std::vector<std::string> tabStops (juce::Component& window, juce::Component& first)
{
    std::vector<std::string> stops;
    if (! runUntil (
            [&]
            {
                first.grabKeyboardFocus();
                return first.hasKeyboardFocus (false);
            }))
        return stops;
    for (const auto modifiers : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::shiftModifier) })
        for (int i = 0; i < 6; ++i)
        {
            if (auto* peer = window.getPeer())
                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, modifiers, 0));
            pumpMessages();
            stops.push_back (focusedTitle().toStdString());
        }
    return stops;
}

// The LV2 editor's host, reduced to what its window needs to run.
struct FakeHost
{
    static LV2_URID map (LV2_URID_Map_Handle self, const char* uri)
    {
        auto& uris = static_cast<FakeHost*> (self)->uris;
        return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second;
    }
    static void write (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map urids { this, map };
    tonvale::lv2::HostConnection connection { { write, this, urids, nullptr } };
};

class Lv2Window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display: run through ctest, which starts Xvfb";
    }
};

TEST_F (Lv2Window, IsTheSameToAssistiveTechnologyAndTheKeyboardAsTheVst3Window)
{
    // D Dorian on the black keys, an octave down, played as a custom scale
    // with a raised 4th (Ukrainian Dorian), in both: every setting in the
    // order of tonvale::allSettings.
    const float values[] { 2.0f, 2.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 1.0f,
                           0.0f, 0.0f, 1.0f, 1.0f,  0.0f, 1.0f, 1.0f, 0.0f };
    TonvaleProcessor processor;
    std::vector<juce::RangedAudioParameter*> parameters {
        processor.rootParam, processor.scaleParam, processor.layoutParam, processor.octaveParam, processor.customParam
    };
    for (auto* interval : processor.intervalParams)
        parameters.push_back (interval);
    ASSERT_EQ (parameters.size(), std::size (values));
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (parameters[i]->convertTo0to1 (values[i]));
    TonvaleEditor vst3 (processor);
    vst3.setTopLeftPosition (20, 20);
    vst3.addToDesktop (0);
    vst3.setVisible (true);

    FakeHost host;
    juce::Component parent;
    parent.setBounds (700, 20, 620, 648);
    parent.addToDesktop (0);
    parent.setVisible (true);
    tonvale::lv2::UiWindow lv2 (host.connection, parent.getWindowHandle(), nullptr);
    for (std::uint32_t i = 0; i < std::size (values); ++i)
        host.connection.portEvent (tonvale::lv2::portOf (tonvale::allSettings[i]), sizeof (float), 0, &values[i]);

    ASSERT_TRUE (runUntil ([&] { return ! treeOf (lv2).empty() && treeOf (lv2) == treeOf (vst3); }))
        << "the windows' trees differ";
    const auto tree = treeOf (lv2);
    ASSERT_FALSE (tree.empty());
    EXPECT_EQ (tree.front(), std::to_string ((int) juce::AccessibilityRole::group) + " \"Tonvale\"");
    EXPECT_GT (tree.size(), 40u) << "the window's groups, buttons and keys";

    const auto lv2Stops = tabStops (lv2, *lv2.getView().getContent().getRootButtons().getButton (2));
    const auto vst3Stops = tabStops (vst3, *vst3.getView().getContent().getRootButtons().getButton (2));
    EXPECT_EQ (lv2Stops, vst3Stops);
    EXPECT_EQ (lv2Stops.front(), "Dorian");
    EXPECT_NE (std::find (lv2Stops.begin(), lv2Stops.end(), "Custom scale"), lv2Stops.end());
    EXPECT_NE (std::find (lv2Stops.begin(), lv2Stops.end(), "Scale library"), lv2Stops.end());
    EXPECT_NE (std::find (lv2Stops.begin(), lv2Stops.end(), "E flat"), lv2Stops.end()) << "the notes' stop";
    const auto library =
        std::to_string ((int) juce::AccessibilityRole::comboBox) + " \"Scale library\" = \"Ukrainian Dorian\"";
    EXPECT_TRUE (std::any_of (
        tree.begin(), tree.end(), [&] (const auto& line) { return line.find (library) != std::string::npos; }))
        << "the library shows the name of the custom set";
    EXPECT_EQ (lv2Stops.back(), "D");

    lv2.removeFromDesktop();
}

} // namespace
