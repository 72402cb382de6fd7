// SPDX-License-Identifier: GPL-3.0-or-later

#include "TonvaleLookAndFeel.h"

#include "Palette.h"

namespace
{
constexpr float cornerRadius = 4.0f;
constexpr float labelSize = 10.5f;
constexpr float smallestLabelSize = 7.5f;
// Every size the window takes adds its buttons' labels and outlines to the
// caches; a few sizes' worth is kept, so that resizing does not grow them
// without end.
constexpr size_t mostLabelFonts = 512;
constexpr size_t mostOutlines = 64;
// A lit button held down: not a colour of the palette.
const juce::Colour heldLitFill { 0xFFD4D4D4 };
} // namespace

TonvaleLookAndFeel::TonvaleLookAndFeel()
{
    // Whatever the framework draws with its default font stays in the
    // embedded face, never in a font the machine happens to have.
    setDefaultSansSerifTypeface (fonts->cousineRegular);
    setColour (juce::ResizableWindow::backgroundColourId, Theme::background);
}

TonvaleLookAndFeel::~TonvaleLookAndFeel() = default;

void TonvaleLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const auto bounds = juce::Rectangle<float> (0.5f,
                                                0.5f,
                                                juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                                juce::jmax (0.0f, (float) button.getHeight() - 1.0f));

    if (button.getToggleState())
    {
        g.setColour (shouldDrawButtonAsDown ? heldLitFill : Theme::text);
        g.fillRoundedRectangle (bounds, cornerRadius);
        return;
    }

    if (shouldDrawButtonAsDown)
    {
        g.setColour (Theme::line);
        g.fillRoundedRectangle (bounds, cornerRadius);
    }

    g.setColour (shouldDrawButtonAsHighlighted ? Theme::muted : Theme::line);
    const std::pair<int, int> size { button.getWidth(), button.getHeight() };
    if (outlines.size() >= mostOutlines && outlines.find (size) == outlines.end())
        outlines.clear();
    outlines[size].draw (g, bounds, cornerRadius, 1.0f);
}

void TonvaleLookAndFeel::drawButtonText (juce::Graphics& g,
                                         juce::TextButton& button,
                                         bool shouldDrawButtonAsHighlighted,
                                         bool)
{
    const auto text = button.getButtonText();
    const bool toggled = button.getToggleState();

    g.setFont (labelFont (text, toggled, button.getWidth()));
    g.setColour (toggled ? Theme::background : (shouldDrawButtonAsHighlighted ? Theme::text : Theme::muted));
    g.drawText (text, button.getLocalBounds().toFloat(), juce::Justification::centred, false);
}

const juce::Font& TonvaleLookAndFeel::labelFont (const juce::String& text, bool toggled, int buttonWidth)
{
    auto key = std::make_tuple (text, toggled, buttonWidth);
    if (const auto known = labelFonts.find (key); known != labelFonts.end())
        return known->second;
    if (labelFonts.size() >= mostLabelFonts)
        labelFonts.clear();

    const auto available = (float) buttonWidth - 8.0f;
    auto font = fonts->mono (labelSize, toggled, 0.06f);
    const auto width = BrandFonts::textWidth (font, text);

    // A label too wide for its button shrinks, and tightens its spacing.
    if (width > available)
        font = fonts->mono (juce::jmax (smallestLabelSize, available * labelSize / width), toggled, 0.02f);

    return labelFonts.emplace (std::move (key), font).first->second;
}

void TonvaleLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto s = (float) juce::jmin (w, h);
    const auto right = (float) w - 3.0f;
    const auto bottom = (float) h - 3.0f;

    g.setColour (isMouseOver || isMouseDragging ? Theme::muted : Theme::lineStrong);
    g.drawLine (right - 0.6f * s, bottom, right, bottom - 0.6f * s, 1.0f);
    g.drawLine (right - 0.3f * s, bottom, right, bottom - 0.3f * s, 1.0f);
}
