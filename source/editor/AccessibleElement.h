// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Stands for something the editor paints (a text, a key of the keyboard) in
// the tree that screen readers read. It paints nothing and lets the mouse
// through to what lies under it, so the window looks and plays as before.
class AccessibleElement : public juce::Component
{
public:
    using TextFunction = std::function<juce::String()>;
    using ValueFactory = std::function<std::unique_ptr<juce::AccessibilityValueInterface>()>;

    AccessibleElement (juce::AccessibilityRole role, TextFunction title);
    ~AccessibleElement() override;

    // Each takes effect when the framework next asks for the handler.
    void setActions (juce::AccessibilityActions actions);
    void setValue (ValueFactory makeValue);

    // A read-only text value, such as "held".
    static ValueFactory textValue (TextFunction text);

    // Says what changed to whoever listens: assistive technology, if any.
    void notify (juce::AccessibilityEvent event);

    bool showsFocusMark() const { return focusMark.isShownOn (*this); }
    void setFocusMarked (bool marked);
    std::function<void()> onFocusChange;

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    class Handler;

    juce::AccessibilityRole role;
    TextFunction title;
    juce::AccessibilityActions actions;
    ValueFactory makeValue;
    FocusMark focusMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleElement)
};
