// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the app's icon with the editor's palette and typefaces, and writes it
// into a hicolor icon folder: PNGs at the usual sizes, and an SVG made of the
// very same paths, read back and compared with the pictures before it is kept.
// Given a third path, also a Windows icon (.ico) of PNG pictures, 16 to 256 px.
//   TonvaleIconRenderer <hicolor folder> <icon name> [<ico file>]

#include "BrandFonts.h"
#include "Palette.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <iterator>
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

// The largest difference in any channel of any pixel between the SVG, read
// back by JUCE's own parser, and the pictures, drawn the same size.
int svgDifference (const juce::String& svg, const std::vector<Shape>& shapes)
{
    const auto xml = juce::parseXML (svg);
    const auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    if (drawable == nullptr)
        return 255;

    constexpr int size = (int) canvas;
    juce::Image fromSvg (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (fromSvg);
        drawable->draw (g, 1.0f);
    }
    const auto expected = renderPng (shapes, size);

    const auto difference = [] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q); };
    int worst = 0;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // Premultiplied: a nearly clear pixel's colour carries no weight.
            const auto a = fromSvg.getPixelAt (x, y).getPixelARGB(), b = expected.getPixelAt (x, y).getPixelARGB();
            worst = juce::jmax (worst,
                                juce::jmax (difference (a.getAlpha(), b.getAlpha()),
                                            difference (a.getRed(), b.getRed()),
                                            difference (a.getGreen(), b.getGreen()),
                                            difference (a.getBlue(), b.getBlue())));
        }
    }
    return worst;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
// An .ico holding one PNG per size, as Windows reads them since Vista.
bool writeIco (const std::vector<Shape>& shapes, const juce::File& file)
{
    const int sizes[] { 16, 24, 32, 48, 64, 128, 256 };
    constexpr int count = (int) std::size (sizes);

    std::vector<juce::MemoryBlock> pictures;
    for (const int size : sizes)
    {
        juce::MemoryOutputStream picture;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (renderPng (shapes, size), picture))
            return false;
        pictures.push_back (picture.getMemoryBlock());
    }

    juce::MemoryOutputStream ico;
    ico.writeShort (0); // reserved
    ico.writeShort (1); // an icon, not a cursor
    ico.writeShort ((short) count);
    int offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i)
    {
        const auto side = (char) (sizes[i] == 256 ? 0 : sizes[i]); // 0 stands for 256
        ico.writeByte (side);
        ico.writeByte (side);
        ico.writeByte (0); // no palette
        ico.writeByte (0);
        ico.writeShort (1);  // colour planes
        ico.writeShort (32); // bits per pixel
        ico.writeInt ((int) pictures[(size_t) i].getSize());
        ico.writeInt (offset);
        offset += (int) pictures[(size_t) i].getSize();
    }
    for (const auto& picture : pictures)
        ico.write (picture.getData(), picture.getSize());

    file.getParentDirectory().createDirectory();
    return file.replaceWithData (ico.getData(), ico.getDataSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: TonvaleIconRenderer <hicolor folder> <icon name> [<ico file>]\n";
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

    // Two decimals in the SVG's numbers move an edge pixel by a few levels.
    const auto svg = renderSvg (shapes);
    if (const int difference = svgDifference (svg, shapes); difference > 8)
    {
        std::cerr << "the SVG draws something else than the pictures: a channel differs by " << difference << "\n";
        return 1;
    }

    const auto svgFile = folder.getChildFile ("scalable/apps/" + name + ".svg");
    svgFile.getParentDirectory().createDirectory();
    if (! svgFile.replaceWithText (svg))
        return 1;

    if (argc > 3 && ! writeIco (shapes, juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[3]))))
        return 1;
    return 0;
}
