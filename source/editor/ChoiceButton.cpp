// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChoiceButton.h"

#include "Dimming.h"
#include "Palette.h"

// Makes a text button act as a radio button for screen readers and draws a ring on it while its
// focus mark shows. Handler holds a reference to the button and asks it for its state and title at
// each query, so neither needs a new handler when it changes. Both of its actions go through
// triggerClick, the same path as a click. The mark lives in focusMark, and the methods that may
// change what is shown ask for a repaint.
class ChoiceButton::Handler : public juce::AccessibilityHandler
{
public:
    explicit Handler (ChoiceButton& buttonIn)
        : juce::AccessibilityHandler (
            buttonIn,
            juce::AccessibilityRole::radioButton,
            juce::AccessibilityActions()
                .addAction (juce::AccessibilityActionType::press, [&buttonIn] { buttonIn.triggerClick(); })
                // A radio button is toggled on only: toggling selects it.
                .addAction (juce::AccessibilityActionType::toggle, [&buttonIn] { buttonIn.triggerClick(); }))
        , button (buttonIn)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // The state is checkable even when unlit, so that a reader can tell an unchecked choice
        // from a plain button.
        const auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return button.getToggleState() ? state.withChecked() : state;
    }

    juce::String getTitle() const override
    {
        const auto title = button.getTitle();
        // With no spoken name the label is read, so the button is not left nameless on that
        // account.
        return title.isNotEmpty() ? title : button.getButtonText();
    }

private:
    ChoiceButton& button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handler)
};

ChoiceButton::ChoiceButton (const juce::String& label, const juce::String& spokenName)
    : juce::TextButton (label)
{
    setButtonText (label);
    setTitle (spokenName);
}

ChoiceButton::~ChoiceButton() = default;

void ChoiceButton::setFocusMarked (bool marked)
{
    if (focusMark.set (marked))
        repaint();
}

void ChoiceButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The base class paints first, since its background would otherwise cover the ring.
    juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (! showsFocusMark())
        return;

    // A ring inside the button's outline, dark on the lit button, pale on the others.
    g.setColour (getToggleState() && ! isDimmed (*this) ? Theme::fog : Theme::fogLight);
    // The line is 2 wide and centred 3 inside the edge, so it covers the band from 2 to 4.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (3.0f), 2.5f, 2.0f);
}

void ChoiceButton::mouseDown (const juce::MouseEvent& e)
{
    // A click on a button that already has the focus brings no focusGained, so the mark is cleared
    // here.
    setFocusMarked (false);
    juce::TextButton::mouseDown (e);
}

void ChoiceButton::focusGained (FocusChangeType cause)
{
    focusMark.focusGained (cause);
    juce::TextButton::focusGained (cause);
    repaint();
}

void ChoiceButton::focusLost (FocusChangeType cause)
{
    juce::TextButton::focusLost (cause);
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> ChoiceButton::createAccessibilityHandler()
{
    return std::make_unique<Handler> (*this);
}
