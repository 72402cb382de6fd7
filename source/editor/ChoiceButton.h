// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One choice of a ChoiceButtons row: drawn as any text button, read by
// screen readers as a radio button under its full name ("C sharp"), checked
// while lit. Its press selects it; it never unlights itself.
class ChoiceButton : public juce::TextButton
{
public:
    ChoiceButton (const juce::String& label, const juce::String& spokenName);
    ~ChoiceButton() override;

    bool showsFocusMark() const { return focusMark.isShownOn (*this); }
    bool isFocusMarked() const { return focusMark.isMarked(); }
    void setFocusMarked (bool marked);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseDown (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    class Handler;

    FocusMark focusMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButton)
};
