// SPDX-License-Identifier: GPL-3.0-or-later

#include "LibraryChooser.h"

#include "CustomScaleChanges.h"
#include "Palette.h"
#include "ScaleLibrary.h"

// Picks a named scale from a list, by popup, arrow keys or a screen reader, and plays its notes as
// the custom scale. All three ways end in choose, which sends the pitch set through the connection
// and then has show read the settings back, so the selection follows what is set rather than what
// was clicked. Item ids are list places plus one, and id 0 means that no named scale matches. The
// handler gives assistive technology the popup's state and a value it can read and set by name.
class LibraryChooser::Handler : public juce::AccessibilityHandler
{
public:
    explicit Handler (LibraryChooser& chooserIn)
        : juce::AccessibilityHandler (
            chooserIn,
            juce::AccessibilityRole::comboBox,
            juce::AccessibilityActions()
                .addAction (juce::AccessibilityActionType::press, [&chooserIn] { chooserIn.showPopup(); })
                .addAction (juce::AccessibilityActionType::showMenu, [&chooserIn] { chooserIn.showPopup(); }),
            { std::make_unique<Value> (chooserIn) })
        , chooser (chooserIn)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        return chooser.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

private:
    // The name in its own case: capitals would be spelled out letter by letter.
    class Value : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value (LibraryChooser& chooserIn)
            : chooser (chooserIn)
        {
        }

        bool isReadOnly() const override { return false; }

        juce::String getCurrentValueAsString() const override
        {
            const int id = chooser.getSelectedId();
            return id > 0 ? juce::String (tonvale::namedScale (id - 1).name) : juce::String ("none");
        }

        void setValueAsString (const juce::String& text) override
        {
            // Case and outer spaces are ignored, as the list shows capitals; text that matches no
            // name changes nothing.
            for (int i = 0; i < tonvale::numNamedScales; ++i)
                if (text.trim().equalsIgnoreCase (tonvale::namedScale (i).name))
                    chooser.choose (i);
        }

    private:
        LibraryChooser& chooser;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Value)
    };

    LibraryChooser& chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handler)
};

LibraryChooser::LibraryChooser (tonvale::EditorConnection& connectionIn)
    : connection (connectionIn)
{
    setTitle ("Scale library");
    setHelpText ("Plays a named scale's notes as the custom scale");
    setTextWhenNothingSelected ("LIBRARY");

    // Item ids are the places in the list of named scales, plus one.
    addSectionHeading ("SCALES");
    for (int i = 0; i < tonvale::numNamedScales; ++i)
    {
        // Places 0 to 13 stand under the first heading; a heading takes no item id, so the ids run
        // on.
        if (i == 14)
            addSectionHeading ("LIBRARY");
        addItem (juce::String (tonvale::namedScale (i).name).toUpperCase(), i + 1);
    }

    onChange = [this]
    {
        if (const int id = getSelectedId(); id > 0)
            choose (id - 1);
    };

    // Needs the items in place, as an id can only be selected once its item exists.
    show (connection.getSettings());
}

LibraryChooser::~LibraryChooser() = default;

std::unique_ptr<juce::AccessibilityHandler> LibraryChooser::createAccessibilityHandler()
{
    return std::make_unique<Handler> (*this);
}

void LibraryChooser::show (const tonvale::Settings& settings)
{
    // A scale that isn't custom shows nothing, even when its notes equal a named one.
    const auto named = settings.custom ? tonvale::namedScaleIndexFor (settings.getPitchSet()) : std::nullopt;
    const int id = named.has_value() ? *named + 1 : 0;
    if (getSelectedId() == id)
        return;

    // With a notification, onChange would call choose and play the set again each time a change
    // made elsewhere is shown.
    setSelectedId (id, juce::dontSendNotification);
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void LibraryChooser::choose (int namedIndex)
{
    if (! juce::isPositiveAndBelow (namedIndex, tonvale::numNamedScales))
        return;

    tonvale::playCustomSet (connection, tonvale::pitchSetOf (tonvale::namedScale (namedIndex)));
    show (connection.getSettings());
}

bool LibraryChooser::keyPressed (const juce::KeyPress& key)
{
    if (isHostShortcut (key))
        return false;

    const int code = key.getKeyCode();
    // Becomes -1 when nothing is selected. Left then goes to the last scale, through the <= 0
    // test, and Right to the first, since -1 + 1 is 0; from place 49 of 50, Right wraps to 0.
    const int current = getSelectedId() - 1;
    int target = -1;
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
        target = current <= 0 ? tonvale::numNamedScales - 1 : current - 1;
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
        target = current + 1 >= tonvale::numNamedScales ? 0 : current + 1;
    else if (code == juce::KeyPress::homeKey)
        target = 0;
    else if (code == juce::KeyPress::endKey)
        target = tonvale::numNamedScales - 1;
    else if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
    {
        focusMark.set (true);
        showPopup();
        return true;
    }
    else
        return false;

    if (focusMark.set (true))
        repaint();
    choose (target);
    return true;
}

void LibraryChooser::mouseDown (const juce::MouseEvent& e)
{
    if (focusMark.set (false))
        repaint();
    juce::ComboBox::mouseDown (e);
}

void LibraryChooser::focusGained (FocusChangeType cause)
{
    // A focus moved by code, neither Tab nor click, leaves the mark as it was.
    focusMark.focusGained (cause);
    juce::ComboBox::focusGained (cause);
    repaint();
}

void LibraryChooser::focusLost (FocusChangeType cause)
{
    // The mark is kept, as isShownOn also asks for the focus; the repaint takes the ring away.
    juce::ComboBox::focusLost (cause);
    repaint();
}

void LibraryChooser::paintOverChildren (juce::Graphics& g)
{
    if (! showsFocusMark())
        return;

    g.setColour (Theme::fogLight);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (3.0f), 2.5f, 2.0f);
}
