// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the editor's paint routines share so as to paint less, with the same
// pixels as a plain paint.

#include <juce_graphics/juce_graphics.h>

// The outline of a rounded rectangle, drawn as juce::Graphics::drawRoundedRectangle
// draws it: the stroke is the same path, filled the same way. Stroking is most
// of an outline's cost, so the stroke is kept while the rectangle, the line
// and the pixel scale stay the same.
class RoundedOutline
{
public:
    void draw (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness)
    {
        // The stroke's curves are flattened for the pixels they land on.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const Shape shape { area, cornerSize, thickness, scale };
        if (! (shape == stroked))
        {
            juce::Path outline;
            outline.addRoundedRectangle (area, cornerSize);
            stroke.clear();
            juce::PathStrokeType (thickness).createStrokedPath (stroke, outline, {}, scale);
            stroked = shape;
        }
        g.fillPath (stroke);
    }

private:
    struct Shape
    {
        juce::Rectangle<float> area;
        float cornerSize = 0.0f, thickness = 0.0f, scale = 0.0f;

        bool operator== (const Shape& other) const
        {
            return area == other.area && cornerSize == other.cornerSize && thickness == other.thickness
                   && scale == other.scale;
        }
    };

    Shape stroked;
    juce::Path stroke;
};
