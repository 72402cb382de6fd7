// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ChoiceButton.h"
#include "EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One text button per choice of a setting, in a grid, with exactly the
// button of the current choice lit. A click reaches the host as one complete
// gesture; a change from the host moves the light when the window shows it.
//
// To assistive technology the row is a named group of radio buttons. To the
// keyboard it is one stop of the Tab order, on the lit button: the arrow keys
// select the previous or next choice, Home and End the first or last.
class ChoiceButtons : public juce::Component
{
public:
    // Label i stands for choice index i; spoken name i is what a screen
    // reader says for it (the label when none is given).
    ChoiceButtons (tonvale::EditorConnection& connection,
                   tonvale::Setting setting,
                   const juce::StringArray& labels,
                   int columns,
                   const juce::String& groupTitle = {},
                   const juce::StringArray& spokenNames = {});
    ~ChoiceButtons() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // Lights the button of the setting's value, as the window polls it.
    void show (const tonvale::Settings&);

    // For the Scale row: while a custom scale plays, the lit button is
    // dimmed, and a choice, the lit one too, turns the custom scale off.
    void setGivesWayToCustomScale (bool givesWay);

    ChoiceButton* getButton (int index) const { return buttons[index]; }
    int getNumButtons() const { return buttons.size(); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void choose (int index);

    tonvale::EditorConnection& connection;
    const tonvale::Setting setting;
    juce::OwnedArray<ChoiceButton> buttons;
    int columns;
    bool givesWayToCustom = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButtons)
};
