/*
 * Declares the drawing hooks JUCE calls while a component with this look paints itself; a text
 * button draws its background first and its text over it.
 */
#pragma once

#include "BrandFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Flat, outlined text buttons and a two-stroke resize corner; everything else
// is drawn as LookAndFeel_V4 draws it.
class TonvaleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TonvaleLookAndFeel();
    // Components must have let go of this look before it is destroyed.
    ~TonvaleLookAndFeel() override;

    // For a text button, backgroundColour is already its on or off colour, picked by its toggle
    // state.
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

private:
    juce::SharedResourcePointer<BrandFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvaleLookAndFeel)
};
