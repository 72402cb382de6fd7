// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BrandFonts.h"
#include "Painting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <tuple>

// Flat, outlined text buttons and lists and a two-stroke resize corner; everything else
// is drawn as LookAndFeel_V4 draws it.
class TonvaleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TonvaleLookAndFeel();
    ~TonvaleLookAndFeel() override;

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

    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    juce::Font getPopupMenuFont() override;

private:
    RoundedOutline& outlineFor (const juce::Component&);
    // The font a label is drawn in, shrunk when it is too wide for its button.
    const juce::Font& labelFont (const juce::String& text, bool toggled, int buttonWidth);

    juce::SharedResourcePointer<BrandFonts> fonts;
    // Measuring a label lays out its glyphs: each label is measured once, for
    // each state and width of the buttons it is drawn on.
    std::map<std::tuple<juce::String, bool, int>, juce::Font> labelFonts;
    // One outline for each size of button.
    std::map<std::pair<int, int>, RoundedOutline> outlines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvaleLookAndFeel)
};
