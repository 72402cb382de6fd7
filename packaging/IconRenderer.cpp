// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the app's icon with the editor's palette and title typeface, and
// writes it into a hicolor icon folder: PNGs at the usual sizes, and an SVG
// made of the very same paths.
//   TonvaleIconRenderer <hicolor folder> <icon name>

#include "BrandFonts.h"
#include "Palette.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <vector>

namespace
{
// The drawing's own units; every size is this square scaled.
constexpr float canvas = 256.0f;

struct Shape
{
    juce::Path path;
    juce::Colour colour;
    int smallestSize; // in pixels; detail lost below it
};

// Three white keys of the editor's keyboard, close up, in the default C minor:
// the E key, held, plays Eb. From 64 pixels up the keys carry the names of the
// notes they play, the tonic's in bold, as in the editor.
std::vector<Shape> drawIcon (const BrandFonts& fonts)
{
    std::vector<Shape> shapes;

    juce::Path tile;
    tile.addRoundedRectangle (8.0f, 8.0f, 240.0f, 240.0f, 40.0f);
    shapes.push_back ({ tile, Theme::background, 0 });

    juce::Path frame;
    juce::PathStrokeType (4.0f).createStrokedPath (frame, tile);
    shapes.push_back ({ frame, Theme::lineStrong, 0 });

    constexpr float left = 36.0f, top = 36.0f, pitch = 184.0f / 3.0f, gap = 6.0f, height = 184.0f;
    const char* const names[] { "C", "D", "Eb" };
    for (int key = 0; key < 3; ++key)
    {
        const juce::Rectangle<float> bounds (left + (float) key * pitch, top, pitch - gap, height);
        juce::Path white;
        white.addRoundedRectangle (
            bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 8.0f, 8.0f, false, false, true, true);
        shapes.push_back ({ white, key == 2 ? Theme::fogLight : Theme::text, 0 });

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (fonts.mono (34.0f, key == 0, 0.0f), names[key], 0.0f, 0.0f);
        juce::Path name;
        glyphs.createPath (name);
        name.applyTransform (juce::AffineTransform::translation (bounds.getCentreX() - name.getBounds().getCentreX(),
                                                                 bounds.getBottom() - 16.0f));
        shapes.push_back ({ name, Theme::background, 64 });
    }

    for (int key = 1; key < 3; ++key)
    {
        juce::Path black;
        black.addRectangle (left + (float) key * pitch - gap / 2.0f - 18.0f, top, 36.0f, 108.0f);
        shapes.push_back ({ black, Theme::background, 0 });
    }

    return shapes;
}

juce::Image renderPng (const std::vector<Shape>& shapes, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) size / canvas));
    for (const auto& shape : shapes)
    {
        if (size < shape.smallestSize)
            continue;
        g.setColour (shape.colour);
        g.fillPath (shape.path);
    }
    return image;
}

juce::String svgPathData (const juce::Path& path)
{
    const auto number = [] (float value) { return juce::String (value, 2); };
    juce::StringArray commands;
    for (juce::Path::Iterator element (path); element.next();)
    {
        switch (element.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                commands.add ("M" + number (element.x1) + " " + number (element.y1));
                break;
            case juce::Path::Iterator::lineTo:
                commands.add ("L" + number (element.x1) + " " + number (element.y1));
                break;
            case juce::Path::Iterator::quadraticTo:
                commands.add ("Q" + number (element.x1) + " " + number (element.y1) + " " + number (element.x2) + " "
                              + number (element.y2));
                break;
            case juce::Path::Iterator::cubicTo:
                commands.add ("C" + number (element.x1) + " " + number (element.y1) + " " + number (element.x2) + " "
                              + number (element.y2) + " " + number (element.x3) + " " + number (element.y3));
                break;
            case juce::Path::Iterator::closePath:
                commands.add ("Z");
                break;
        }
    }
    return commands.joinIntoString (" ");
}

juce::String renderSvg (const std::vector<Shape>& shapes)
{
    const auto side = juce::String ((int) canvas);
    juce::String svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side << "\" viewBox=\"0 0 "
        << side << " " << side << "\">\n";
    for (const auto& shape : shapes)
        svg << "  <path fill=\"#" << shape.colour.toDisplayString (false).toLowerCase() << "\" fill-rule=\""
            << (shape.path.isUsingNonZeroWinding() ? "nonzero" : "evenodd") << "\" d=\"" << svgPathData (shape.path)
            << "\"/>\n";
    svg << "</svg>\n";
    return svg;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: TonvaleIconRenderer <hicolor folder> <icon name>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const juce::String name (argv[2]);

    const juce::SharedResourcePointer<BrandFonts> fonts;
    const auto shapes = drawIcon (*fonts);

    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 })
    {
        const auto dimensions = juce::String (size) + "x" + juce::String (size);
        if (! writePng (renderPng (shapes, size), folder.getChildFile (dimensions + "/apps/" + name + ".png")))
            return 1;
    }

    const auto svgFile = folder.getChildFile ("scalable/apps/" + name + ".svg");
    svgFile.getParentDirectory().createDirectory();
    return svgFile.replaceWithText (renderSvg (shapes)) ? 0 : 1;
}
