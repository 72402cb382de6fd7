#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// One text button per choice of a parameter, in a grid, with exactly the
// button of the current choice lit. A click reaches the host as one complete
// gesture; a change from the host moves the light.
class ChoiceButtons : public juce::Component
{
public:
    // Label i stands for choice index i.
    ChoiceButtons (juce::RangedAudioParameter& parameter, const juce::StringArray& labels, int columns);
    ~ChoiceButtons() override;

    void resized() override;

    juce::TextButton* getButton (int index) const { return buttons[index]; }
    int getNumButtons() const { return buttons.size(); }

private:
    void showValue (float value);

    juce::OwnedArray<juce::TextButton> buttons;
    int columns;
    // Last, so that it goes first: no parameter change reaches a button that is gone.
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButtons)
};
