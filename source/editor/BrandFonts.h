// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

// The four typefaces embedded in the plug-in. The editor asks for no
// installed font, so it looks the same on every machine. Hold it only
// through juce::SharedResourcePointer: one instance lives while any editor
// object needs it.
class BrandFonts
{
public:
    BrandFonts();
    ~BrandFonts();

    // Anton, for the title and the scale heading.
    juce::Font display (float pointHeight) const;

    // Cousine, regular or bold; tracking is extra space between characters
    // as a multiple of the font height.
    juce::Font mono (float pointHeight, bool bold, float tracking) const;

    // The width of the text's glyphs laid out on one line, spaces included.
    static float textWidth (const juce::Font& font, const juce::String& text);

    juce::ReferenceCountedObjectPtr<juce::Typeface> antonRegular;
    juce::ReferenceCountedObjectPtr<juce::Typeface> cousineRegular;
    juce::ReferenceCountedObjectPtr<juce::Typeface> cousineBold;
    juce::ReferenceCountedObjectPtr<juce::Typeface> montserratExtraBold;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandFonts)
};
