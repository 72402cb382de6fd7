// SPDX-License-Identifier: GPL-3.0-or-later

#include "OctaveStepper.h"

#include "KeyboardFocus.h"
#include "Palette.h"

#include <cmath>

namespace
{
constexpr int buttonWidth = 30;

// Fixes the setting so the function fits the plain pointer in Text::shown, which takes only the
// value.
juce::String octaveShown (int octave) { return juce::String (tonvale::valueText (tonvale::Setting::octave, octave)); }
} // namespace

// The slider's value: the octave shown, in whole octaves.
class OctaveStepper::SliderValue : public juce::AccessibilityValueInterface
{
public:
    // Keeps a reference to the stepper, so it must not outlive it.
    explicit SliderValue (OctaveStepper& stepperIn)
        : stepper (stepperIn)
    {
    }

    bool isReadOnly() const override { return false; }
    // Reads the value last shown, so what is spoken agrees with what is painted.
    double getCurrentValue() const override { return (double) stepper.shownValue; }
    juce::String getCurrentValueAsString() const override { return stepper.text.spoken (stepper.shownValue); }
    // Rounds to the nearest whole step, halves away from zero: 1.5 gives 2 and -1.5 gives -2. The
    // stepper then clamps and sends it.
    void setValue (double newValue) override { stepper.setValue ((int) std::lround (newValue)); }

    void setValueAsString (const juce::String& text) override
    {
        // Takes what it reads: "minus 2", "-2", "plus 1", "+1", "1".
        const auto trimmed = text.trim();
        // The sign is taken from the start of the text, before the next step drops everything but
        // digits: "minus 2" is negative with digits "2", so -2. U+2212 is the sign the minus
        // button shows.
        const bool negative =
            trimmed.startsWithIgnoreCase ("minus") || trimmed.startsWithChar ('-') || trimmed.startsWithChar (0x2212);
        const auto digits = trimmed.retainCharacters ("0123456789");
        if (digits.isNotEmpty())
            stepper.setValue (digits.getIntValue() * (negative ? -1 : 1));
    }

    AccessibleValueRange getRange() const override
    {
        // The same limits that the stepper's setValue clamps to, in steps of one.
        const auto& info = tonvale::infoFor (stepper.text.setting);
        return { { (double) info.minimum, (double) info.maximum }, 1.0 };
    }

private:
    OctaveStepper& stepper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderValue)
};

OctaveStepper::OctaveStepper (tonvale::EditorConnection& connectionIn)
    : OctaveStepper (connectionIn,
                     { tonvale::Setting::octave, "Octave", "Octave down", "Octave up", octaveShown, spokenValue })
{
}

// The text member is declared before shownValue and so is initialised first, which lets shownValue
// read its setting after textIn has been moved from.
OctaveStepper::OctaveStepper (tonvale::EditorConnection& connectionIn, Text textIn)
    : connection (connectionIn)
    , text (std::move (textIn))
    , shownValue (tonvale::valueOf (connectionIn.getSettings(), text.setting))
    , valueElement (juce::AccessibilityRole::slider, [this] { return text.name; })
{
    setTitle (text.name);
    setFocusContainerType (FocusContainerType::focusContainer);

    minus.setButtonText (juce::String::fromUTF8 ("\xe2\x88\x92")); // U+2212 MINUS SIGN
    minus.setTitle (text.downName);
    plus.setTitle (text.upName);
    minus.onClick = [this] { step (-1); };
    plus.onClick = [this] { step (1); };
    // The slider is the stepper's one stop in the Tab order.
    minus.setWantsKeyboardFocus (false);
    plus.setWantsKeyboardFocus (false);
    // A press on a button goes to the button, not to the stepper behind it. Listening brings it to
    // mouseDown here as well.
    minus.addMouseListener (this, false);
    plus.addMouseListener (this, false);

    valueElement.setValue ([this] { return std::make_unique<SliderValue> (*this); });
    valueElement.setWantsKeyboardFocus (true);
    // The focus mark is drawn by the stepper around all its parts, so a change of focus must
    // repaint the stepper.
    valueElement.onFocusChange = [this] { repaint(); };

    addAndMakeVisible (minus);
    addAndMakeVisible (plus);
    addAndMakeVisible (valueElement);
}

OctaveStepper::~OctaveStepper() = default;

std::unique_ptr<juce::AccessibilityHandler> OctaveStepper::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

// Spells the sign as a word, -2 as "minus 2", in a form that setValueAsString reads back.
juce::String OctaveStepper::spokenValue (int octave)
{
    if (octave < 0)
        return "minus " + juce::String (-octave);
    if (octave > 0)
        return "plus " + juce::String (octave);
    return "0";
}

// Returns early on an unchanged value, so polling causes neither a repaint nor a repeated
// announcement.
void OctaveStepper::show (const tonvale::Settings& settings)
{
    const int value = tonvale::valueOf (settings, text.setting);
    if (value == shownValue)
        return;

    // Stored before the notification, because SliderValue answers from it.
    shownValue = value;
    repaint();
    valueElement.notify (juce::AccessibilityEvent::valueChanged);
}

void OctaveStepper::setValue (int newValue)
{
    // At either end of the range nothing is sent.
    const auto& info = tonvale::infoFor (text.setting);
    // Clamped before the comparison: a step up from the maximum comes back to the maximum, equals
    // the current value and ends here.
    newValue = juce::jlimit (info.minimum, info.maximum, newValue);
    if (tonvale::valueOf (connection.getSettings(), text.setting) == newValue)
        return;

    connection.beginChange (text.setting);
    connection.setValue (text.setting, newValue);
    connection.endChange (text.setting);
    // Shows the result at once instead of at the next poll, read back from the connection.
    show (connection.getSettings());
}

// Counts from the connection's value, not the shown one, so a change not yet polled is not lost:
// with 1 held and 0 still shown, a step up asks for 2.
void OctaveStepper::step (int direction)
{
    setValue (tonvale::valueOf (connection.getSettings(), text.setting) + direction);
}

bool OctaveStepper::keyPressed (const juce::KeyPress& key)
{
    // Left unhandled, so the key can travel on to the parent components.
    if (isHostShortcut (key))
        return false;

    const int code = key.getKeyCode();
    const auto character = key.getTextCharacter();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey || character == '-'
        || code == juce::KeyPress::numberPadSubtract)
        step (-1);
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey || character == '+' || character == '='
             || code == juce::KeyPress::numberPadAdd)
        step (1);
    else if (code == juce::KeyPress::homeKey)
        setValue (tonvale::infoFor (text.setting).minimum);
    else if (code == juce::KeyPress::endKey)
        setValue (tonvale::infoFor (text.setting).maximum);
    else
        return false;

    // Reached by every key handled above, even one that changed nothing at the end of the range.
    valueElement.setFocusMarked (true);
    return true;
}

// Also runs for presses on the two buttons, through the listeners added in the constructor.
void OctaveStepper::mouseDown (const juce::MouseEvent&) { valueElement.setFocusMarked (false); }

void OctaveStepper::paint (juce::Graphics& g)
{
    g.setFont (valueFont);
    g.setColour (Theme::text);
    g.drawText (text.shown (shownValue), getLocalBounds().toFloat(), juce::Justification::centred, false);
}

// Drawn after the children, or the buttons would cover the outline.
void OctaveStepper::paintOverChildren (juce::Graphics& g)
{
    if (! valueElement.showsFocusMark())
        return;

    // Round the whole stepper: the value and both buttons.
    g.setColour (Theme::fogLight);
    // Inset by half the line's thickness, so the stroke's outer edge meets the bounds and is not
    // clipped.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.75f), 4.0f, 1.5f);
}

void OctaveStepper::resized()
{
    // Minus takes its width first, plus what is left, the value the rest: 96 wide gives 30, 30 and
    // 36, while 50 gives 30, 20 and 0.
    const int minusWidth = juce::jmin (getWidth(), buttonWidth);
    const int remaining = getWidth() - minusWidth;
    const int plusWidth = juce::jmin (remaining, buttonWidth);
    minus.setBounds (0, 0, minusWidth, getHeight());
    plus.setBounds (getWidth() - plusWidth, 0, plusWidth, getHeight());
    valueElement.setBounds (minusWidth, 0, juce::jmax (0, getWidth() - minusWidth - plusWidth), getHeight());
}
