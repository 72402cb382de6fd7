// SPDX-License-Identifier: GPL-3.0-or-later

#include "SwitchButton.h"

#include "Dimming.h"
#include "Palette.h"

class SwitchButton::Handler : public juce::AccessibilityHandler
{
public:
    explicit Handler (SwitchButton& buttonIn)
        : juce::AccessibilityHandler (
            buttonIn,
            juce::AccessibilityRole::toggleButton,
            juce::AccessibilityActions()
                .addAction (juce::AccessibilityActionType::press, [&buttonIn] { buttonIn.triggerClick(); })
                .addAction (juce::AccessibilityActionType::toggle, [&buttonIn] { buttonIn.triggerClick(); }))
        , button (buttonIn)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return button.getToggleState() ? state.withChecked() : state;
    }

    juce::String getTitle() const override
    {
        const auto title = button.getTitle();
        return title.isNotEmpty() ? title : button.getButtonText();
    }

private:
    SwitchButton& button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handler)
};

SwitchButton::SwitchButton (const juce::String& label, const juce::String& spokenName, const juce::String& helpText)
    : juce::TextButton (label)
{
    setButtonText (label);
    setTitle (spokenName);
    setHelpText (helpText);
}

SwitchButton::~SwitchButton() = default;

void SwitchButton::setFocusMarked (bool marked)
{
    if (focusMark.set (marked))
        repaint();
}

void SwitchButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (! showsFocusMark())
        return;

    // As on the rows of choices: dark on a lit button, pale on the others.
    g.setColour (getToggleState() && ! isDimmed (*this) ? Theme::fog : Theme::fogLight);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (3.0f), 2.5f, 2.0f);
}

void SwitchButton::mouseDown (const juce::MouseEvent& e)
{
    setFocusMarked (false);
    juce::TextButton::mouseDown (e);
}

bool SwitchButton::keyPressed (const juce::KeyPress& key)
{
    if (isHostShortcut (key))
        return false;

    if (key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey)
    {
        setFocusMarked (true);
        triggerClick();
        return true;
    }
    return juce::TextButton::keyPressed (key);
}

void SwitchButton::focusGained (FocusChangeType cause)
{
    focusMark.focusGained (cause);
    juce::TextButton::focusGained (cause);
    repaint();
}

void SwitchButton::focusLost (FocusChangeType cause)
{
    juce::TextButton::focusLost (cause);
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> SwitchButton::createAccessibilityHandler()
{
    return std::make_unique<Handler> (*this);
}
