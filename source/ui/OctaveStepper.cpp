/*
 * Steps an integer parameter by one per click and repaints when the attachment reports a change,
 * with paint reading the text from the parameter so that no copy of the value is kept.
 */
#include "OctaveStepper.h"

#include "Palette.h"

namespace
{
constexpr int buttonWidth = 30;
}

OctaveStepper::OctaveStepper (juce::AudioParameterInt& parameterIn)
    : parameter (parameterIn)
    , attachment (parameterIn, [this] (float) { repaint(); })
{
    minus.setButtonText (juce::String::fromUTF8 ("\xe2\x88\x92")); // U+2212 MINUS SIGN
    minus.onClick = [this] { step (-1); };
    plus.onClick = [this] { step (1); };
    addAndMakeVisible (minus);
    addAndMakeVisible (plus);

    attachment.sendInitialUpdate();
}

OctaveStepper::~OctaveStepper() = default;

void OctaveStepper::step (int direction)
{
    const auto& range = parameter.getRange();
    const int lo = (int) range.getStart();
    const int hi = juce::jmax (lo, (int) range.getEnd());
    // At the top of a range of -3 to 3, 3 + 1 is limited back to 3, which the attachment drops as
    // no change.
    attachment.setValueAsCompleteGesture ((float) juce::jlimit (lo, hi, parameter.get() + direction));
}

void OctaveStepper::paint (juce::Graphics& g)
{
    g.setFont (fonts->mono (13.0f, false, 0.0f));
    g.setColour (Theme::text);
    g.drawText (parameter.getCurrentValueAsText(), getLocalBounds().toFloat(), juce::Justification::centred, false);
}

void OctaveStepper::resized()
{
    // Minus takes its width first: at 40 wide it gets 30 and plus the remaining 10, without
    // overlap.
    const int minusWidth = juce::jmin (getWidth(), buttonWidth);
    const int remaining = getWidth() - minusWidth;
    const int plusWidth = juce::jmin (remaining, buttonWidth);
    minus.setBounds (0, 0, minusWidth, getHeight());
    plus.setBounds (getWidth() - plusWidth, 0, plusWidth, getHeight());
}
