// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChoiceButtons.h"

#include "CustomScaleChanges.h"
#include "Dimming.h"
#include "KeyboardFocus.h"

namespace
{
// Shows one setting as a row or grid of radio buttons and sends the user's choice to the
// connection. Clicks and keys both end in choose, which changes the value there and then calls
// show with the settings read back, so the light follows the connection and not the click. show
// also sets the dimming, the single Tab stop and the place of the focus. The index of a button is
// the value of the setting, so the labels must be in the order of the values.
constexpr int gap = 4;
}

// The column count is held at 1 or more because resized divides by it. A label without a spoken
// name is read as it stands.
ChoiceButtons::ChoiceButtons (tonvale::EditorConnection& connectionIn,
                              tonvale::Setting settingIn,
                              const juce::StringArray& labels,
                              int columnsIn,
                              const juce::String& groupTitle,
                              const juce::StringArray& spokenNames)
    : connection (connectionIn)
    , setting (settingIn)
    , columns (juce::jmax (1, columnsIn))
{
    setTitle (groupTitle);
    setFocusContainerType (FocusContainerType::focusContainer);

    for (int i = 0; i < labels.size(); ++i)
    {
        const auto spoken = i < spokenNames.size() ? spokenNames[i] : labels[i];
        auto* button = buttons.add (std::make_unique<ChoiceButton> (labels[i], spoken));
        // The light moves only when the value comes back from the connection.
        button->onClick = [this, i] { choose (i); };
        addAndMakeVisible (button);
    }

    // The buttons must all exist by now, as show lights one of them and sets the Tab stop.
    show (connection.getSettings());
}

ChoiceButtons::~ChoiceButtons() = default;

std::unique_ptr<juce::AccessibilityHandler> ChoiceButtons::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void ChoiceButtons::setGivesWayToCustomScale (bool givesWay)
{
    givesWayToCustom = givesWay;
    // Shown again at once, because the flag decides whether the row is dimmed while a custom scale
    // plays.
    show (connection.getSettings());
}

void ChoiceButtons::choose (int index)
{
    // One gesture: the custom scale off, and the choice if it is another.
    if (givesWayToCustom && connection.getSettings().custom)
    {
        // This comes before the test for the lit choice, so pressing the lit button still leaves
        // the custom scale.
        tonvale::playNamedScale (connection, index);
        show (connection.getSettings());
        return;
    }

    // The lit choice sends nothing.
    if (tonvale::valueOf (connection.getSettings(), setting) == index)
        return;

    // The value is set between the begin and end calls for the same setting, so every path that
    // begins a change must also end it.
    connection.beginChange (setting);
    connection.setValue (setting, index);
    connection.endChange (setting);
    show (connection.getSettings());
}

void ChoiceButtons::show (const tonvale::Settings& settings)
{
    const int chosen = tonvale::valueOf (settings, setting);
    const bool dimmed = givesWayToCustom && settings.custom;
    setDescription (dimmed ? "A custom scale plays instead" : "");
    ChoiceButton* focused = nullptr;
    // The focused button is noted before anything moves; false asks for the button itself and not
    // its children.
    for (auto* button : buttons)
        if (button->hasKeyboardFocus (false))
            focused = button;

    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons[i];
        const bool lit = i == chosen;
        const bool wasLit = button->getToggleState();
        // A notification here would run onClick and so call choose again from inside show.
        button->setToggleState (lit, juce::dontSendNotification);
        setDimmed (*button, dimmed);
        // Only a button that has just been lit is announced, so showing the same settings again
        // stays silent.
        if (lit && ! wasLit)
            if (auto* handler = button->getAccessibilityHandler())
                handler->notifyAccessibilityEvent (juce::AccessibilityEvent::rowSelectionChanged);
    }

    // The Tab order stops at the lit button only; with none lit, at the first.
    const bool anyLit = juce::isPositiveAndBelow (chosen, buttons.size());
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setWantsKeyboardFocus (anyLit ? i == chosen : i == 0);

    // As in a radio group, the focus stays with the lit button, from
    // whichever source the change came.
    if (focused != nullptr && anyLit && focused != buttons[chosen] && buttons[chosen]->isShowing())
    {
        // The mark moves along with the focus, so the ring stays visible for someone using the
        // keys and hidden for someone using the mouse.
        buttons[chosen]->setFocusMarked (focused->isFocusMarked());
        buttons[chosen]->grabKeyboardFocus();
    }
}

bool ChoiceButtons::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unhandled, so it can travel on to the parents.
    if (isHostShortcut (key))
        return false;

    const int count = buttons.size();
    if (count == 0)
        return false;

    // With no button lit the count starts from the first, so the right arrow goes to the second.
    int current = 0;
    for (int i = 0; i < count; ++i)
        if (buttons[i]->getToggleState())
            current = i;

    const int code = key.getKeyCode();
    int target = -1;
    // Adding count keeps the remainder from going negative: with 5 buttons, left from 0 gives 4 %
    // 5, the last.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
        target = (current + count - 1) % count;
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
        target = (current + 1) % count;
    else if (code == juce::KeyPress::homeKey)
        target = 0;
    else if (code == juce::KeyPress::endKey)
        target = count - 1;
    else if (code == juce::KeyPress::spaceKey)
        target = current;
    else
        return false;

    // This must come before choose, since show copies the mark from the focused button to the one
    // newly lit.
    for (auto* button : buttons)
        if (button->hasKeyboardFocus (false))
            button->setFocusMarked (true);

    choose (target);
    return true;
}

void ChoiceButtons::resized()
{
    const int count = buttons.size();
    if (count < 1)
        return;

    // Rounds up, so 14 buttons in 4 columns take 17 / 4 = 4 rows, the last with two buttons.
    const int rows = (count + columns - 1) / columns;
    // Gaps lie only between cells: a width of 212 with 4 columns leaves 200, or 50 for each.
    const float cellWidth = (float) (getWidth() - gap * (columns - 1)) / (float) columns;
    const float cellHeight = (float) (getHeight() - gap * (rows - 1)) / (float) rows;

    for (int i = 0; i < count; ++i)
    {
        const int column = i % columns;
        const int row = i / columns;
        // Each position is rounded from its exact value, so rounding errors do not add up along
        // the row.
        buttons[i]->setBounds (juce::roundToInt ((float) column * (cellWidth + (float) gap)),
                               juce::roundToInt ((float) row * (cellHeight + (float) gap)),
                               juce::roundToInt (cellWidth),
                               juce::roundToInt (cellHeight));
    }
}
