// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the editor's paint routines share so as to paint less, with the same
// pixels as a plain paint.

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// The whole pixels inside the area: those that a fill may leave to a later
// fill that covers the whole area with an opaque colour.
inline juce::Rectangle<int> largestIntegerWithin (juce::Rectangle<float> area)
{
    const auto left = (int) std::ceil (area.getX());
    const auto top = (int) std::ceil (area.getY());
    const auto right = (int) std::floor (area.getRight());
    const auto bottom = (int) std::floor (area.getBottom());
    return { left, top, juce::jmax (0, right - left), juce::jmax (0, bottom - top) };
}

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

// A rounded rectangle filled as juce::Graphics::fillRoundedRectangle fills
// it, with its path kept while the rectangle stays the same.
class RoundedFill
{
public:
    void draw (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
    {
        if (! built || area != builtArea || cornerSize != builtCorner)
        {
            path.clear();
            path.addRoundedRectangle (area, cornerSize);
            builtArea = area;
            builtCorner = cornerSize;
            built = true;
        }
        g.fillPath (path);
    }

private:
    juce::Path path;
    juce::Rectangle<float> builtArea;
    float builtCorner = 0.0f;
    bool built = false;
};
