// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AccessibleElement.h"
#include "BrandFonts.h"
#include "EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A stepped setting, the octave shift or the switch zone, as text between a
// minus and a plus button. Each click is one complete gesture; at either end
// of the range nothing is sent.
//
// To assistive technology it is a group ("Octave"): a slider with the value
// ("minus 1") that can be set or stepped, and the buttons "Octave down" and
// "Octave up". To the keyboard it is one stop of the Tab order: the arrow
// keys and plus and minus step it, Home and End go to either end.
class OctaveStepper : public juce::Component
{
public:
    // What a stepper steps and how it names it.
    struct Text
    {
        tonvale::Setting setting;
        juce::String name, downName, upName;
        // The value as the stepper shows it, and as a screen reader says it.
        juce::String (*shown) (int);
        juce::String (*spoken) (int);
    };

    // The octave shift.
    explicit OctaveStepper (tonvale::EditorConnection& connection);
    OctaveStepper (tonvale::EditorConnection& connection, Text text);
    ~OctaveStepper() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Shows the value, as the window polls it.
    void show (const tonvale::Settings&);

    juce::TextButton& getMinusButton() { return minus; }
    juce::TextButton& getPlusButton() { return plus; }

    // The value as a screen reader says it: "minus 1", "0", "plus 2".
    static juce::String spokenValue (int octave);

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void step (int direction);
    void setValue (int value);

    class SliderValue;

    tonvale::EditorConnection& connection;
    const Text text;
    // The value as the window last showed it.
    int shownValue = 0;
    juce::TextButton minus { "-" };
    juce::TextButton plus { "+" };
    AccessibleElement valueElement;
    juce::SharedResourcePointer<BrandFonts> fonts;
    const juce::Font valueFont { fonts->mono (13.0f, false, 0.0f) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveStepper)
};
