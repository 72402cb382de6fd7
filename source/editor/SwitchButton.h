// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ChoiceButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A button that is on or off: drawn and focus-marked as a choice button,
// lit while on, and read by screen readers as a toggle button under its full
// name ("F sharp"), with a help text that says what toggling it does. It
// never lights itself: its owner lights it when the setting comes back.
class SwitchButton : public ChoiceButton
{
public:
    SwitchButton (const juce::String& label, const juce::String& spokenName, const juce::String& helpText);
    ~SwitchButton() override;

    // Space toggles, as Return does.
    bool keyPressed (const juce::KeyPress&) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    class Handler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};
