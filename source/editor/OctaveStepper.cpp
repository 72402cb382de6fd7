// SPDX-License-Identifier: GPL-3.0-or-later

#include "OctaveStepper.h"

#include "KeyboardFocus.h"
#include "Palette.h"

#include <cmath>

namespace
{
constexpr int buttonWidth = 30;
const tonvale::SettingInfo& range() { return tonvale::infoFor (tonvale::Setting::octave); }
} // namespace

// The slider's value: the octave shown, in whole octaves.
class OctaveStepper::SliderValue : public juce::AccessibilityValueInterface
{
public:
    explicit SliderValue (OctaveStepper& stepperIn)
        : stepper (stepperIn)
    {
    }

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return (double) stepper.shownOctave; }
    juce::String getCurrentValueAsString() const override { return spokenValue (stepper.shownOctave); }
    void setValue (double newValue) override { stepper.setOctave ((int) std::lround (newValue)); }

    void setValueAsString (const juce::String& text) override
    {
        // Takes what it reads: "minus 2", "-2", "plus 1", "+1", "1".
        const auto trimmed = text.trim();
        const bool negative =
            trimmed.startsWithIgnoreCase ("minus") || trimmed.startsWithChar ('-') || trimmed.startsWithChar (0x2212);
        const auto digits = trimmed.retainCharacters ("0123456789");
        if (digits.isNotEmpty())
            stepper.setOctave (digits.getIntValue() * (negative ? -1 : 1));
    }

    AccessibleValueRange getRange() const override
    {
        return { { (double) range().minimum, (double) range().maximum }, 1.0 };
    }

private:
    OctaveStepper& stepper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderValue)
};

OctaveStepper::OctaveStepper (tonvale::EditorConnection& connectionIn)
    : connection (connectionIn)
    , shownOctave (connectionIn.getSettings().octave)
    , valueElement (juce::AccessibilityRole::slider, [] { return juce::String ("Octave"); })
{
    setTitle ("Octave");
    setFocusContainerType (FocusContainerType::focusContainer);

    minus.setButtonText (juce::String::fromUTF8 ("\xe2\x88\x92")); // U+2212 MINUS SIGN
    minus.setTitle ("Octave down");
    plus.setTitle ("Octave up");
    minus.onClick = [this] { step (-1); };
    plus.onClick = [this] { step (1); };
    // The slider is the stepper's one stop in the Tab order.
    minus.setWantsKeyboardFocus (false);
    plus.setWantsKeyboardFocus (false);
    minus.addMouseListener (this, false);
    plus.addMouseListener (this, false);

    valueElement.setValue ([this] { return std::make_unique<SliderValue> (*this); });
    valueElement.setWantsKeyboardFocus (true);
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

juce::String OctaveStepper::spokenValue (int octave)
{
    if (octave < 0)
        return "minus " + juce::String (-octave);
    if (octave > 0)
        return "plus " + juce::String (octave);
    return "0";
}

void OctaveStepper::show (const tonvale::Settings& settings)
{
    if (settings.octave == shownOctave)
        return;

    shownOctave = settings.octave;
    repaint();
    valueElement.notify (juce::AccessibilityEvent::valueChanged);
}

void OctaveStepper::setOctave (int newOctave)
{
    // At either end of the range nothing is sent.
    newOctave = juce::jlimit (range().minimum, range().maximum, newOctave);
    if (connection.getSettings().octave == newOctave)
        return;

    connection.beginChange (tonvale::Setting::octave);
    connection.setValue (tonvale::Setting::octave, newOctave);
    connection.endChange (tonvale::Setting::octave);
    show (connection.getSettings());
}

void OctaveStepper::step (int direction) { setOctave (connection.getSettings().octave + direction); }

bool OctaveStepper::keyPressed (const juce::KeyPress& key)
{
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
        setOctave (range().minimum);
    else if (code == juce::KeyPress::endKey)
        setOctave (range().maximum);
    else
        return false;

    valueElement.setFocusMarked (true);
    return true;
}

void OctaveStepper::mouseDown (const juce::MouseEvent&) { valueElement.setFocusMarked (false); }

void OctaveStepper::paint (juce::Graphics& g)
{
    g.setFont (valueFont);
    g.setColour (Theme::text);
    g.drawText (juce::String (tonvale::valueText (tonvale::Setting::octave, shownOctave)),
                getLocalBounds().toFloat(),
                juce::Justification::centred,
                false);
}

void OctaveStepper::paintOverChildren (juce::Graphics& g)
{
    if (! valueElement.showsFocusMark())
        return;

    // Round the whole stepper: the value and both buttons.
    g.setColour (Theme::fogLight);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.75f), 4.0f, 1.5f);
}

void OctaveStepper::resized()
{
    const int minusWidth = juce::jmin (getWidth(), buttonWidth);
    const int remaining = getWidth() - minusWidth;
    const int plusWidth = juce::jmin (remaining, buttonWidth);
    minus.setBounds (0, 0, minusWidth, getHeight());
    plus.setBounds (getWidth() - plusWidth, 0, plusWidth, getHeight());
    valueElement.setBounds (minusWidth, 0, juce::jmax (0, getWidth() - minusWidth - plusWidth), getHeight());
}
