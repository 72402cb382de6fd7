// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A text button that is on or off: drawn as any text button, lit while on,
// and read by screen readers as a toggle button under its full name ("F
// sharp"), with a help text that says what toggling it does. It never lights
// itself: its owner lights it when the setting comes back.
class SwitchButton : public juce::TextButton
{
public:
    SwitchButton (const juce::String& label, const juce::String& spokenName, const juce::String& helpText);
    ~SwitchButton() override;

    bool showsFocusMark() const { return focusMark.isShownOn (*this); }
    bool isFocusMarked() const { return focusMark.isMarked(); }
    void setFocusMarked (bool marked);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseDown (const juce::MouseEvent&) override;
    // Space toggles, as Return does.
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    class Handler;

    FocusMark focusMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};
