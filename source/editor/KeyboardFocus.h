// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the editor's controls share about the computer keyboard: which keys
// they leave to the host, and when they mark where the focus is.

#include <juce_gui_basics/juce_gui_basics.h>

// A shortcut with a modifier belongs to the host, never to a control.
inline bool isHostShortcut (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    return modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown();
}

// The ring that shows where the keyboard's focus is. It shows only while the
// keyboard brought the focus: Tab marks it, a click takes the mark away.
class FocusMark
{
public:
    bool isShownOn (const juce::Component& component) const { return marked && component.hasKeyboardFocus (false); }

    bool isMarked() const { return marked; }

    // True when the mark changed.
    bool set (bool shouldBeMarked)
    {
        const bool changed = marked != shouldBeMarked;
        marked = shouldBeMarked;
        return changed;
    }

    void focusGained (juce::Component::FocusChangeType cause)
    {
        if (cause == juce::Component::focusChangedByTabKey)
            marked = true;
        else if (cause == juce::Component::focusChangedByMouseClick)
            marked = false;
    }

private:
    bool marked = false;
};
