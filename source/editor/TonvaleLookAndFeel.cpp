// SPDX-License-Identifier: GPL-3.0-or-later

#include "TonvaleLookAndFeel.h"

#include "Dimming.h"
#include "Palette.h"

namespace
{
// Paints buttons, combo boxes and the resize corner in the Theme colours. A button is painted in
// two passes, background and then text, and both read its toggle state and isDimmed, so the two
// must agree on what counts as lit. Painting fills two caches as it goes, fonts by label, state
// and width, and outlines by size; each is emptied whole when full, so a reference taken from one
// is for immediate use.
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

    // The library's list, in the window's colours.
    setColour (juce::ComboBox::textColourId, Theme::text);
    setColour (juce::PopupMenu::backgroundColourId, Theme::surface);
    setColour (juce::PopupMenu::textColourId, Theme::textSoft);
    setColour (juce::PopupMenu::headerTextColourId, Theme::muted);
    // The highlighted row swaps text and background colours, as a lit button does.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Theme::text);
    setColour (juce::PopupMenu::highlightedTextColourId, Theme::background);
}

TonvaleLookAndFeel::~TonvaleLookAndFeel() = default;

void TonvaleLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    // The half-pixel inset centres the 1-pixel outline on the edge pixels: a button 80 wide gets a
    // rectangle from 0.5 to 79.5, and its stroke covers 0 to 80. A button of no size gives an
    // empty rectangle, not a negative one.
    const auto bounds = juce::Rectangle<float> (0.5f,
                                                0.5f,
                                                juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                                juce::jmax (0.0f, (float) button.getHeight() - 1.0f));

    // A kept choice that does not play: outlined, on the surface colour.
    if (button.getToggleState() && isDimmed (button))
    {
        // This case has to come before the plain toggled one below, which would otherwise fill a
        // dimmed choice as if it were lit.
        g.setColour (Theme::surface);
        g.fillRoundedRectangle (bounds, cornerRadius);
        g.setColour (shouldDrawButtonAsHighlighted ? Theme::muted : Theme::lineStrong);
        outlineFor (button).draw (g, bounds, cornerRadius, 1.0f);
        return;
    }

    if (button.getToggleState())
    {
        // A lit button has no outline and shows no hover; only holding it down changes its fill.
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
    outlineFor (button).draw (g, bounds, cornerRadius, 1.0f);
}

RoundedOutline& TonvaleLookAndFeel::outlineFor (const juce::Component& component)
{
    const std::pair<int, int> size { component.getWidth(), component.getHeight() };
    // Clearing needs both a full cache and a new size: with 64 sizes kept, a known one is still
    // served, and the 65th empties the map and starts again. The clear ends every reference handed
    // out before, so callers draw with the result at once.
    if (outlines.size() >= mostOutlines && outlines.find (size) == outlines.end())
        outlines.clear();
    return outlines[size];
}

void TonvaleLookAndFeel::drawButtonText (juce::Graphics& g,
                                         juce::TextButton& button,
                                         bool shouldDrawButtonAsHighlighted,
                                         bool)
{
    const auto text = button.getButtonText();
    const bool toggled = button.getToggleState();
    // A toggled but dimmed button has no bright fill behind it, so it must not take the dark text
    // of a lit one.
    const bool lit = toggled && ! isDimmed (button);

    // The font follows the toggle state alone: dimming changes the label's colour but not its
    // shape or size.
    g.setFont (labelFont (text, toggled, button.getWidth()));
    g.setColour (lit ? Theme::background : (shouldDrawButtonAsHighlighted || toggled ? Theme::text : Theme::muted));
    g.drawText (text, button.getLocalBounds().toFloat(), juce::Justification::centred, false);
}

const juce::Font& TonvaleLookAndFeel::labelFont (const juce::String& text, bool toggled, int buttonWidth)
{
    auto key = std::make_tuple (text, toggled, buttonWidth);
    if (const auto known = labelFonts.find (key); known != labelFonts.end())
        return known->second;
    // Checked after the lookup, so a full cache still serves the labels it knows. References
    // returned earlier end here.
    if (labelFonts.size() >= mostLabelFonts)
        labelFonts.clear();

    // Four pixels stay free on each side. On a button 48 wide, 40 are available: a label measuring
    // 50 is set at 40 * 10.5 / 50 = 8.4, while one measuring 70 would need 6 and is held at 7.5,
    // so it can still overrun. A button narrower than 8 makes this negative, and the same lower
    // limit catches it.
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
    // Strokes scale with the shorter side. For 16 by 16, right and bottom are 13: the long stroke
    // runs from (3.4, 13) to (13, 3.4), the short one from (8.2, 13) to (13, 8.2).
    const auto s = (float) juce::jmin (w, h);
    const auto right = (float) w - 3.0f;
    const auto bottom = (float) h - 3.0f;

    g.setColour (isMouseOver || isMouseDragging ? Theme::muted : Theme::lineStrong);
    g.drawLine (right - 0.6f * s, bottom, right, bottom - 0.6f * s, 1.0f);
    g.drawLine (right - 0.3f * s, bottom, right, bottom - 0.3f * s, 1.0f);
}

void TonvaleLookAndFeel::drawComboBox (
    juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<float> (
        0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f));
    if (isButtonDown)
    {
        g.setColour (Theme::line);
        g.fillRoundedRectangle (bounds, cornerRadius);
    }

    // The argument true counts the box's children as well: the label covers most of the box and
    // would otherwise hide the hover.
    const bool active = box.isMouseOver (true) || box.isPopupActive();
    g.setColour (active ? Theme::muted : Theme::line);
    outlineFor (box).draw (g, bounds, cornerRadius, 1.0f);

    // A chevron pointing down, at the right end.
    const float cx = (float) width - 14.0f;
    // The chevron is 8 wide and 4 high about this centre; in a box 100 wide it spans 82 to 90.
    const float cy = (float) height * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (active ? Theme::text : Theme::muted);
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
}

juce::Font TonvaleLookAndFeel::getComboBoxFont (juce::ComboBox&) { return fonts->mono (labelSize, false, 0.06f); }

void TonvaleLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Keeps the text clear of the chevron: in a box 100 wide the label ends at 74, and the chevron
    // starts at 82.
    label.setBounds (4, 1, juce::jmax (0, box.getWidth() - 30), juce::jmax (0, box.getHeight() - 2));
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options TonvaleLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Fifty names: in columns, so that the list needs no scrolling.
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withMaximumNumColumns (3)
        .withStandardItemHeight (22);
}

juce::Font TonvaleLookAndFeel::getPopupMenuFont() { return fonts->mono (12.0f, false, 0.04f); }
