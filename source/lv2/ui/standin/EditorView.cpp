// SPDX-License-Identifier: GPL-3.0-or-later

#include "EditorView.h"

#include <cmath>

namespace
{
// Draws fourteen scale buttons and three octaves of white keys, and turns clicks into calls on the
// connection. Layout is in design units, scaled up for painting and back down for the mouse, so
// both use the same rectangles.
constexpr int whiteNotes[7] { 0, 2, 4, 5, 7, 9, 11 };
}

// Nothing notifies the view of changes, so it repaints at each vertical blank and reads the
// settings and held keys afresh.
EditorView::EditorView (tonvale::EditorConnection& connectionIn)
    : connection (connectionIn)
    , vblank (this, [this] { repaint(); })
{
    setOpaque (true);
}

int EditorView::heightForWidth (int width)
{
    // The smallest width, 465, gives 382.5, which rounds to the even 382 in the default rounding
    // mode.
    return (int) std::nearbyint ((double) (width * designHeight) / (double) designWidth);
}

int EditorView::openingWidth (int rememberedWidth)
{
    // A width of 0 opens at 620, 300 at 465 and 2000 at 1240.
    return rememberedWidth > 0 ? juce::jlimit (minWidth, maxWidth, rememberedWidth) : designWidth;
}

juce::Rectangle<float> EditorView::scaleButton (int index) const
{
    // Seven to a row: index 9 is column 2 of row 1, at x 245 and y 178.
    return { 104.0f + (float) (index % 7) * 70.5f, 144.0f + (float) (index / 7) * 34.0f, 66.0f, 30.0f };
}

juce::Rectangle<float> EditorView::whiteKey (int index) const
{
    return { 28.0f + (float) index * (564.0f / 21.0f), 346.0f, 564.0f / 21.0f - 2.0f, 128.0f };
}

void EditorView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF0A0A0A));
    const auto scale = juce::AffineTransform::scale ((float) getWidth() / (float) designWidth);
    const auto settings = connection.getSettings();
    for (int i = 0; i < 14; ++i)
    {
        const auto button = scaleButton (i).transformedBy (scale);
        g.setColour (juce::Colour (0xFF262626));
        g.drawRect (button);
        g.setColour (i == settings.scale ? juce::Colour (0xFFF5F5F5) : juce::Colour (0xFF0A0A0A));
        g.fillRect (button.reduced (1.0f));
    }
    for (int i = 0; i < 21; ++i)
    {
        // Key 9 is the third of the second octave: 48 + 12 + 4 = 64. The keys run from 48 to 83.
        const int note = 48 + 12 * (i / 7) + whiteNotes[i % 7];
        g.setColour (connection.isKeyHeld (note) ? juce::Colour (0xFFA3B4BE) : juce::Colour (0xFFE8E8E8));
        g.fillRect (whiteKey (i).transformedBy (scale));
    }
}

void EditorView::resized()
{
    // At least 1, so a view with no width yet does not divide by zero.
    toDesign = juce::AffineTransform::scale ((float) designWidth / (float) juce::jmax (1, getWidth()));
    connection.setEditorWidth (juce::jlimit (minWidth, maxWidth, getWidth()));
}

void EditorView::mouseDown (const juce::MouseEvent& event)
{
    const auto at = event.position.transformedBy (toDesign);
    for (int i = 0; i < 14; ++i)
        if (scaleButton (i).contains (at))
        {
            connection.beginChange (tonvale::Setting::scale);
            connection.setValue (tonvale::Setting::scale, i);
            connection.endChange (tonvale::Setting::scale);
        }
    for (int i = 0; i < 21; ++i)
        if (whiteKey (i).contains (at))
        {
            // Kept so that the release names the note pressed, wherever the mouse has moved since.
            mouseNote = 48 + 12 * (i / 7) + whiteNotes[i % 7];
            connection.pressKey (mouseNote, 0.8f);
        }
}

void EditorView::mouseUp (const juce::MouseEvent&)
{
    // Cleared as it is read, so one press gets one release, and a click off the keys gets none.
    if (mouseNote >= 0)
        connection.releaseKey (std::exchange (mouseNote, -1));
}
