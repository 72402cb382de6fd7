// SPDX-License-Identifier: GPL-3.0-or-later

#include "BrandFonts.h"

#include "BinaryData.h"

// Creates four typefaces from font data built into the binary, once each, and derives fonts of the
// wanted size from them. The fonts share these typefaces by reference count, so making one does
// not load the data again.
BrandFonts::BrandFonts()
    : antonRegular (
        juce::Typeface::createSystemTypefaceFor (BinaryData::AntonRegular_ttf, BinaryData::AntonRegular_ttfSize))
    , cousineRegular (
          juce::Typeface::createSystemTypefaceFor (BinaryData::CousineRegular_ttf, BinaryData::CousineRegular_ttfSize))
    , cousineBold (
          juce::Typeface::createSystemTypefaceFor (BinaryData::CousineBold_ttf, BinaryData::CousineBold_ttfSize))
    , montserratExtraBold (juce::Typeface::createSystemTypefaceFor (BinaryData::MontserratExtraBold_ttf,
                                                                    BinaryData::MontserratExtraBold_ttfSize))
{
}

BrandFonts::~BrandFonts() = default;

juce::Font BrandFonts::display (float pointHeight) const
{
    return juce::Font (antonRegular).withPointHeight (pointHeight);
}

juce::Font BrandFonts::mono (float pointHeight, bool bold, float tracking) const
{
    auto font = juce::Font (bold ? cousineBold : cousineRegular).withPointHeight (pointHeight);
    // The factor scales with the font's height: 0.1 at a height of 20 adds 2 units to each
    // character's advance.
    font.setExtraKerningFactor (tracking);
    return font;
}

float BrandFonts::textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The -1 takes the glyphs to the end of the line, and true counts white space, so trailing
    // spaces widen the result.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
