// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ChoiceButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// One text button per choice of a parameter, in a grid, with exactly the
// button of the current choice lit. A click reaches the host as one complete
// gesture; a change from the host moves the light.
//
// To assistive technology the row is a named group of radio buttons. To the
// keyboard it is one stop of the Tab order, on the lit button: the arrow keys
// select the previous or next choice, Home and End the first or last.
class ChoiceButtons : public juce::Component
{
public:
    // Label i stands for choice index i; spoken name i is what a screen
    // reader says for it (the label when none is given).
    ChoiceButtons (juce::RangedAudioParameter& parameter,
                   const juce::StringArray& labels,
                   int columns,
                   const juce::String& groupTitle = {},
                   const juce::StringArray& spokenNames = {});
    ~ChoiceButtons() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    ChoiceButton* getButton (int index) const { return buttons[index]; }
    int getNumButtons() const { return buttons.size(); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void showValue (float value);
    void choose (int index);

    juce::OwnedArray<ChoiceButton> buttons;
    int columns;
    // Last, so that it goes first: no parameter change reaches a button that
    // is gone. The buttons then go from the last to the first.
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButtons)
};
