#pragma once

#include "BrandFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The octave shift as text between a minus and a plus button. Each click is
// one complete gesture; at either end of the range nothing is sent.
class OctaveStepper : public juce::Component
{
public:
    explicit OctaveStepper (juce::AudioParameterInt& parameter);
    ~OctaveStepper() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getMinusButton() { return minus; }
    juce::TextButton& getPlusButton() { return plus; }

private:
    void step (int direction);

    juce::AudioParameterInt& parameter;
    juce::TextButton minus { "-" };
    juce::TextButton plus { "+" };
    juce::SharedResourcePointer<BrandFonts> fonts;
    // Last, so that it goes first.
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveStepper)
};
