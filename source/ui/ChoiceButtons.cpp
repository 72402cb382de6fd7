/*
 * Turns a parameter's choices into a grid of buttons and keeps their lights in step with its
 * value. A click hands the button's index to the attachment, whose callback brings the resulting
 * value to showValue. The grid is worked out afresh from the component's size in resized.
 */
#include "ChoiceButtons.h"

namespace
{
constexpr int gap = 4;
}

ChoiceButtons::ChoiceButtons (juce::RangedAudioParameter& parameter, const juce::StringArray& labels, int columnsIn)
    : columns (juce::jmax (1, columnsIn))
    , attachment (parameter, [this] (float value) { showValue (value); })
{
    for (int i = 0; i < labels.size(); ++i)
    {
        auto* button = buttons.add (std::make_unique<juce::TextButton> (labels[i]));
        button->setButtonText (labels[i]);
        // The light moves only when the value comes back from the parameter.
        button->onClick = [this, i] { attachment.setValueAsCompleteGesture ((float) i); };
        addAndMakeVisible (button);
    }

    // Needs the buttons in place, as showValue can light only those already added.
    attachment.sendInitialUpdate();
}

ChoiceButtons::~ChoiceButtons()
{
    // Last to first, as they were stacked.
    while (! buttons.isEmpty())
        buttons.removeLast();
}

void ChoiceButtons::showValue (float value)
{
    const int chosen = juce::roundToInt (value);
    // No notification, or a light set here would run onClick and write the parameter again.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == chosen, juce::dontSendNotification);
}

void ChoiceButtons::resized()
{
    const int count = buttons.size();
    if (count < 1)
        return;

    // Rounds up so that a part-filled last row counts: 14 buttons in 5 columns give (14 + 4) / 5 =
    // 3 rows.
    const int rows = (count + columns - 1) / columns;
    const float cellWidth = (float) (getWidth() - gap * (columns - 1)) / (float) columns;
    const float cellHeight = (float) (getHeight() - gap * (rows - 1)) / (float) rows;

    for (int i = 0; i < count; ++i)
    {
        const int column = i % columns;
        const int row = i / columns;
        buttons[i]->setBounds (juce::roundToInt ((float) column * (cellWidth + (float) gap)),
                               juce::roundToInt ((float) row * (cellHeight + (float) gap)),
                               juce::roundToInt (cellWidth),
                               juce::roundToInt (cellHeight));
    }
}
