// SPDX-License-Identifier: GPL-3.0-or-later

#include "EditorView.h"

#include "Painting.h"
#include "Palette.h"

#include <cmath>

EditorView::EditorView (tonvale::EditorConnection& connectionIn)
    : connection (connectionIn)
    , content (connectionIn)
{
    setLookAndFeel (&lookAndFeel);
    // The content fills what it covers, paint the rest.
    setOpaque (true);
    // The content never changes size: only its transform follows the box.
    content.setBounds (0, 0, designWidth, designHeight);
    addAndMakeVisible (content);
}

EditorView::~EditorView()
{
    // No component may refer to the look and feel while members go.
    setLookAndFeel (nullptr);
}

// A frame for scaling: its elements belong to whatever holds the view.
std::unique_ptr<juce::AccessibilityHandler> EditorView::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

int EditorView::heightForWidth (int width)
{
    // Halves go to the even neighbour: 465 wide is 448 high.
    return (int) std::nearbyint ((double) (width * designHeight) / (double) designWidth);
}

int EditorView::openingWidth (int rememberedWidth)
{
    return rememberedWidth > 0 ? juce::jlimit (minWidth, maxWidth, rememberedWidth) : designWidth;
}

void EditorView::paint (juce::Graphics& g)
{
    // Only the margin: the content fills every pixel it touches itself, with
    // the same colour.
    const auto covered = content.getLocalBounds().toFloat().transformedBy (content.getTransform());
    g.excludeClipRegion (largestIntegerWithin (covered));
    g.fillAll (Theme::background);
}

void EditorView::resized()
{
    // An empty box shows nothing and says nothing of the width wanted.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The smaller of the two scales, so that the content shows whole. A box
    // of the design's shape, as heightForWidth rounds it, goes by its width:
    // the half pixel that rounding takes off the height is the background's.
    const bool byWidth = getHeight() >= heightForWidth (getWidth());
    const float scale = byWidth ? (float) getWidth() / (float) designWidth : (float) getHeight() / (float) designHeight;

    // Centred on whole pixels, so that a box a pixel wider than the content
    // does not blur it.
    const float x = std::round (((float) getWidth() - (float) designWidth * scale) / 2.0f);
    const float y = std::round (((float) getHeight() - (float) designHeight * scale) / 2.0f);
    content.setTransform (juce::AffineTransform::scale (scale).translated (x, y));

    // A host may size the window past its limits; it reopens within them.
    // Told only when it changed: for LV2 it is a message to the host.
    const int width = juce::jlimit (minWidth, maxWidth, juce::roundToInt ((float) designWidth * scale));
    if (connection.getEditorWidth() != width)
        connection.setEditorWidth (width);
}
