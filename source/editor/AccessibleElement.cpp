// SPDX-License-Identifier: GPL-3.0-or-later

#include "AccessibleElement.h"

// Gives assistive technology a role, title, actions and value for something painted elsewhere.
// Handler takes the role, actions and value when it is built, but calls the title function at each
// query. That is why setActions and setValue drop the current handler: the next one is built from
// the new members. Focus changes go to focusMark and then to onFocusChange, so that the owner can
// redraw, as this component paints nothing itself.
class AccessibleElement::Handler : public juce::AccessibilityHandler
{
public:
    // Without a makeValue the base class gets a null interface and the element has no value.
    explicit Handler (AccessibleElement& elementIn)
        : juce::AccessibilityHandler (elementIn,
                                      elementIn.role,
                                      elementIn.actions,
                                      { elementIn.makeValue != nullptr ? elementIn.makeValue() : nullptr })
        , element (elementIn)
    {
    }

    juce::String getTitle() const override { return element.title != nullptr ? element.title() : juce::String(); }

private:
    AccessibleElement& element;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handler)
};

namespace
{
// Calls its function at each query, so the text can change without a new handler.
class TextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit TextValue (AccessibleElement::TextFunction textIn)
        : text (std::move (textIn))
    {
    }

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return text(); }
    void setValueAsString (const juce::String&) override {}

private:
    AccessibleElement::TextFunction text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextValue)
};
} // namespace

AccessibleElement::AccessibleElement (juce::AccessibilityRole roleIn, TextFunction titleIn)
    : role (roleIn)
    , title (std::move (titleIn))
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    // It draws nothing, so painting need not clip around it.
    setPaintingIsUnclipped (true);
}

AccessibleElement::~AccessibleElement() = default;

void AccessibleElement::setActions (juce::AccessibilityActions actionsIn)
{
    actions = std::move (actionsIn);
    invalidateAccessibilityHandler();
}

void AccessibleElement::setValue (ValueFactory makeValueIn)
{
    makeValue = std::move (makeValueIn);
    invalidateAccessibilityHandler();
}

AccessibleElement::ValueFactory AccessibleElement::textValue (TextFunction text)
{
    // The function is copied, not moved, because the factory runs again for each new handler.
    return [text] { return std::make_unique<TextValue> (text); };
}

void AccessibleElement::notify (juce::AccessibilityEvent event)
{
    // There is no handler while the component is in no window, and the event is then dropped.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (event);
}

void AccessibleElement::setFocusMarked (bool marked)
{
    if (focusMark.set (marked) && onFocusChange != nullptr)
        onFocusChange();
}

void AccessibleElement::focusGained (FocusChangeType cause)
{
    // The mark is updated first, so that showsFocusMark already gives the new answer inside the
    // callback.
    focusMark.focusGained (cause);
    if (onFocusChange != nullptr)
        onFocusChange();
}

void AccessibleElement::focusLost (FocusChangeType)
{
    if (onFocusChange != nullptr)
        onFocusChange();
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleElement::createAccessibilityHandler()
{
    return std::make_unique<Handler> (*this);
}
