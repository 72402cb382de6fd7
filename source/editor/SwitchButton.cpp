// SPDX-License-Identifier: GPL-3.0-or-later

#include "SwitchButton.h"

#include "KeyboardFocus.h"

// Ties an on/off button to the keyboard and to screen readers. The nested handler keeps no state
// of its own: it asks the button for its toggle state and title at each query. Its press and
// toggle actions end in triggerClick, as Space and Return do in keyPressed, so the owner hears of
// a change in one way, as a click.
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
        // Checkable is set while off too, so that a reader can announce "off" and not just a plain
        // button.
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
    : ChoiceButton (label, spokenName)
{
    setHelpText (helpText);
}

SwitchButton::~SwitchButton() = default;

bool SwitchButton::keyPressed (const juce::KeyPress& key)
{
    // Tested first, since the key codes compared below leave modifiers out: a shortcut built on
    // Space must go back unhandled.
    if (isHostShortcut (key))
        return false;

    if (key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey)
    {
        setFocusMarked (true);
        triggerClick();
        return true;
    }
    return ChoiceButton::keyPressed (key);
}

std::unique_ptr<juce::AccessibilityHandler> SwitchButton::createAccessibilityHandler()
{
    return std::make_unique<Handler> (*this);
}
