// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AccessibleElement.h"
#include "BrandFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The octave shift as text between a minus and a plus button. Each click is
// one complete gesture; at either end of the range nothing is sent.
//
// To assistive technology it is the group "Octave": a slider with the value
// ("minus 1") that can be set or stepped, and the buttons "Octave down" and
// "Octave up". To the keyboard it is one stop of the Tab order: the arrow
// keys and plus and minus step it, Home and End go to either end.
class OctaveStepper : public juce::Component
{
public:
    explicit OctaveStepper (juce::AudioParameterInt& parameter);
    ~OctaveStepper() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::TextButton& getMinusButton() { return minus; }
    juce::TextButton& getPlusButton() { return plus; }

    // The value as a screen reader says it: "minus 1", "0", "plus 2".
    static juce::String spokenValue (int octave);

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void step (int direction);
    void setOctave (int octave);

    class SliderValue;

    juce::AudioParameterInt& parameter;
    juce::TextButton minus { "-" };
    juce::TextButton plus { "+" };
    AccessibleElement valueElement;
    juce::SharedResourcePointer<BrandFonts> fonts;
    const juce::Font valueFont { fonts->mono (13.0f, false, 0.0f) };
    // Last, so that it goes first.
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveStepper)
};
