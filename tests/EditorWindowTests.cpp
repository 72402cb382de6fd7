// SPDX-License-Identifier: GPL-3.0-or-later

#include "ComponentTestHelpers.h"
#include "EditorView.h"
#include "FakeConnection.h"
#include "Palette.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using tonvale::test::countPixels;
using tonvale::test::pixel;
using tonvale::test::render;

void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

float contentScale (TonvaleEditor& editor) { return editor.getView().getContent().getTransform().mat00; }

// Text of one colour over the background, as far as anti-aliasing lets it
// be seen: how much of it the area holds, in whole pixels' worth (a pixel
// that blends the two counts by its share of the colour), and how many
// pixels go past the colour on the same blend, as a stronger colour would.
struct Ink
{
    float amount = 0.0f;
    int beyond = 0;
};

Ink inkOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    const auto background = Theme::background;
    const float from[] { background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue() };
    const float to[] { colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue() };
    constexpr float level = 1.0f / 255.0f;

    Ink ink;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const float at[] { p.getFloatRed(), p.getFloatGreen(), p.getFloatBlue() };
            float share = 0.0f;
            for (int c = 0; c < 3; ++c)
                share += (at[c] - from[c]) / (to[c] - from[c]) / 3.0f;
            bool onTheBlend = share > 0.0f;
            for (int c = 0; c < 3; ++c)
                onTheBlend = onTheBlend && std::abs (from[c] + share * (to[c] - from[c]) - at[c]) <= 2.0f * level;
            if (onTheBlend && share > 1.0f + 2.0f * level)
                ++ink.beyond;
            else if (onTheBlend)
                ink.amount += juce::jmin (share, 1.0f);
        }
    }
    return ink;
}

TEST (EditorWindow, OpensAtTheRememberedWidthWithinItsLimits)
{
    struct Case
    {
        int stored, width, height;
    };
    const Case cases[] {
        { 0, 620, 648 },   { 300, 465, 486 }, { 2000, 1240, 1296 }, { -40, 620, 648 },
        { 775, 775, 810 }, { 930, 930, 972 }, { 465, 465, 486 },    { 1240, 1240, 1296 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        TonvaleProcessor processor;
        processor.editorWidth = c.stored;
        TonvaleEditor editor (processor);

        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_FLOAT_EQ (contentScale (editor), (float) c.width / 620.0f);
        EXPECT_EQ (editor.getView().getContent().getBounds(), juce::Rectangle<int> (0, 0, 620, 648));
        EXPECT_EQ (processor.editorWidth.load(), c.width);
    }
}

TEST (EditorWindow, ResizingScalesTheContentAndIsRememberedOnReopening)
{
    TonvaleProcessor processor;
    {
        TonvaleEditor editor (processor);
        editor.setSize (930, 972);
        EXPECT_FLOAT_EQ (contentScale (editor), 1.5f);
        EXPECT_EQ (processor.editorWidth.load(), 930);

        // A host that ignores the aspect ratio: the width alone sets the scale.
        editor.setSize (700, 900);
        EXPECT_FLOAT_EQ (contentScale (editor), 700.0f / 620.0f);
        const auto image = render (editor);
        EXPECT_EQ (pixel (image, 350, 890), Theme::background);

        // One that ignores the limits: the window is as it asks, what is
        // remembered is within the limits.
        editor.setSize (463, 484);
        EXPECT_FLOAT_EQ (contentScale (editor), 463.0f / 620.0f);
        EXPECT_EQ (processor.editorWidth.load(), 465);
        editor.setSize (1600, 1672);
        EXPECT_EQ (processor.editorWidth.load(), 1240);

        editor.setSize (930, 972);
    }

    TonvaleEditor reopened (processor);
    EXPECT_EQ (reopened.getWidth(), 930);
    EXPECT_EQ (reopened.getHeight(), 972);

    // The width also survives the saved state.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    TonvaleProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    TonvaleEditor fromState (restored);
    EXPECT_EQ (fromState.getWidth(), 930);
}

TEST (EditorWindow, ResizeLimitsAndAspectRatio)
{
    TonvaleProcessor processor;
    TonvaleEditor editor (processor);
    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 465);
    EXPECT_EQ (constrainer->getMinimumHeight(), 486);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1240);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1296);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 620.0 / 648.0);
}

TEST (EditorWindow, ControlsSitInTheDesignLayout)
{
    TonvaleProcessor processor;
    TonvaleEditor editor (processor);
    auto& content = editor.getView().getContent();

    EXPECT_EQ (content.getRootButtons().getBounds(), juce::Rectangle<int> (104, 100, 488, 30));
    EXPECT_EQ (content.getScaleButtons().getBounds(), juce::Rectangle<int> (104, 144, 488, 64));
    EXPECT_EQ (content.getCustomSwitch().getBounds(), juce::Rectangle<int> (104, 222, 137, 30));
    EXPECT_EQ (content.getLibraryChooser().getBounds(), juce::Rectangle<int> (245, 222, 347, 30));
    EXPECT_EQ (content.getNoteToggles().getBounds(), juce::Rectangle<int> (104, 266, 488, 30));
    EXPECT_EQ (content.getLayoutButtons().getBounds(), juce::Rectangle<int> (104, 310, 252, 30));
    EXPECT_EQ (content.getOctaveStepper().getBounds(), juce::Rectangle<int> (496, 310, 96, 30));
    EXPECT_EQ (content.getSwitchKeysSwitch().getBounds(), juce::Rectangle<int> (104, 354, 137, 30));
    EXPECT_EQ (content.getZoneStepper().getBounds(), juce::Rectangle<int> (249, 354, 150, 30));
    EXPECT_EQ (content.getProgramsSwitch().getBounds(), juce::Rectangle<int> (407, 354, 185, 30));
    EXPECT_EQ (content.getHintArea(), juce::Rectangle<int> (28, 398, 564, 56));
    EXPECT_EQ (content.getLegendArea(), juce::Rectangle<int> (28, 456, 564, 14));
    EXPECT_EQ (content.getKeyboard().getBounds(), juce::Rectangle<int> (28, 474, 564, 128));

    EXPECT_EQ (content.getScaleButtons().getNumButtons(), 14);
    EXPECT_EQ (content.getScaleButtons().getButton (13)->getButtonText(), "HUNGARIAN");
    EXPECT_EQ (content.getRootButtons().getButton (3)->getButtonText(), "Eb");
    EXPECT_EQ (content.getLayoutButtons().getButton (2)->getButtonText(), "ALL");
    EXPECT_EQ (&content.getLookAndFeel(), &editor.getLookAndFeel());
}

TEST (ContentText, HeadingKeepsTheTonicAsSpelled)
{
    struct Case
    {
        int root, scale;
        const char* heading;
        const char* names;
    };
    const Case cases[] {
        { 0, 0, "C MAJOR", "C   D   E   F   G   A   B" },
        { 1, 0, "Db MAJOR", "Db   Eb   F   Gb   Ab   Bb   C" },
        { 10, 1, "Bb MINOR", "Bb   C   Db   Eb   F   Gb   Ab" },
        { 1, 2, "C# DORIAN", "C#   D#   E   F#   G#   A#   B" },
        { 3, 10, "D# MINOR PENTATONIC", "D#   F#   G#   A#   C#" },
        { 5, 1, "F MINOR", "F   G   Ab   Bb   C   Db   Eb" },
    };
    for (const auto& c : cases)
    {
        const auto& scale = tonvale::scales()[(size_t) c.scale];
        const auto names = tonvale::noteNames (c.root, scale);
        EXPECT_EQ (EditorContent::headingText (names, scale), c.heading);
        EXPECT_EQ (EditorContent::namesText (names), c.names);
    }

    // A custom set takes the name of the named scale it equals, of the
    // fourteen or of the library, and is "CUSTOM" otherwise.
    struct CustomCase
    {
        int root;
        tonvale::PitchSet set;
        const char* heading;
        const char* names;
    };
    const CustomCase customCases[] {
        { 2, 0x6AD, "D DORIAN", "D   E   F   G   A   B   C" },
        { 2, 0x6CD, "D UKRAINIAN DORIAN", "D   E   F   G#   A   B   C" },
        { 2, 0x6CF, "D CUSTOM", "D   Eb   E   F   G#   A   B   C" },
        { 0, 0x9AB, "C NEAPOLITAN MINOR", "C   Db   Eb   F   G   Ab   B" },
        { 9, 0x001, "A CUSTOM", "A" },
    };
    for (const auto& c : customCases)
    {
        SCOPED_TRACE (c.heading);
        tonvale::Settings settings;
        settings.root = c.root;
        settings.custom = true;
        settings.customSet = c.set;
        const auto scale = settings.getScale();
        const auto names = tonvale::noteNames (c.root, scale);
        EXPECT_EQ (EditorContent::headingText (names, scale), c.heading);
        EXPECT_EQ (EditorContent::namesText (names), c.names);
    }
}

// How many pixels of two images of one size differ.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

// The window keeps its fonts and texts between paints: once every setting
// has changed, and a key is held, an open window paints what a window
// opened afterwards paints, at the design size and at one that is not a
// whole multiple of it.
TEST (EditorWindow, AfterAChangeItPaintsAsAWindowOpenedAfterIt)
{
    for (const int width : { 620, 775 })
    {
        SCOPED_TRACE (width);
        TonvaleProcessor processor;
        processor.editorWidth = width;
        TonvaleEditor open (processor);
        const auto before = render (open);

        setPlain (*processor.rootParam, 6.0f);
        setPlain (*processor.scaleParam, 11.0f);
        setPlain (*processor.layoutParam, 1.0f);
        setPlain (*processor.octaveParam, -2.0f);
        processor.keyboardState.noteOn (1, 61, 1.0f);
        // The display refresh that shows the change.
        open.getView().getContent().refresh();
        const auto after = render (open);

        TonvaleEditor reopened (processor);
        ASSERT_EQ (reopened.getBounds(), open.getBounds());
        EXPECT_EQ (differingPixels (after, render (reopened)), 0);
        EXPECT_GT (differingPixels (after, before), 1000);
    }
}

// The whole window rendered without a display, at design size and at twice it.
TEST (EditorWindow, RendersTheDesignAtAnySize)
{
    TonvaleProcessor processor;
    setPlain (*processor.rootParam, 3.0f);

    for (const int width : { 620, 1240 })
    {
        SCOPED_TRACE (width);
        processor.editorWidth = width;
        TonvaleEditor editor (processor);
        const auto image = render (editor);
        const int s = width / 620;
        ASSERT_EQ (image.getWidth(), width);

        EXPECT_EQ (pixel (image, 5 * s, 5 * s), Theme::background);

        // The underline runs exactly as long as the title.
        juce::SharedResourcePointer<BrandFonts> fonts;
        const float underline = BrandFonts::textWidth (fonts->display (38.0f), "TONVALE");
        const int y = 72 * s;
        EXPECT_EQ (pixel (image, 29 * s, y), Theme::text);
        EXPECT_EQ (pixel (image, juce::roundToInt ((28.0f + underline) * (float) s) - 2, y), Theme::text);
        EXPECT_EQ (pixel (image, juce::roundToInt ((28.0f + underline) * (float) s) + 2, y), Theme::background);

        // The lit root button, Eb.
        const auto eb = editor.getView().getContent().getRootButtons().getButton (3)->getBounds();
        EXPECT_EQ (pixel (image, (104 + eb.getX() + 4) * s, (100 + 15) * s), Theme::text);
        const auto c = editor.getView().getContent().getRootButtons().getButton (0)->getBounds();
        EXPECT_EQ (pixel (image, (104 + c.getX() + 4) * s, (100 + 15) * s), Theme::background);

        // Key 48 plays a note: a light key below the black keys.
        EXPECT_EQ (pixel (image, (28 + 10) * s, (474 + 80) * s), juce::Colour (0xFFE8E8E8));

        // Some text in each band, in its colour: heading, note names, footer.
        struct Band
        {
            juce::Rectangle<int> area;
            juce::Colour colour;
            float ink;
            int exactPixels;
        };
        const Band bands[] {
            { { 28, 398, 300, 30 }, Theme::text, 20.0f, 20 },
            { { 28, 430, 300, 24 }, Theme::textSoft, 10.0f, 10 },
            { { 28, 622, 560, 14 }, Theme::dim, 10.0f, 0 },
        };
        for (const auto& band : bands)
        {
            SCOPED_TRACE (band.area.toString());
            const auto ink = inkOf (image, band.area * s, band.colour);
            EXPECT_GT (ink.amount, band.ink * (float) s);
            EXPECT_EQ (ink.beyond, 0);
#if ! JUCE_WINDOWS
            // JUCE's MinGW build has no DirectWrite and takes its glyph
            // outlines from GDI; there, small anti-aliased text may hold no
            // pixel of exactly the colour.
            EXPECT_GT (countPixels (image, band.area * s, band.colour), band.exactPixels);
#endif
        }
    }
}

//==============================================================================
// Where a box shows the design, worked out from the design's size alone: at
// the smaller of the two scales, centred.
struct Fit
{
    float scale, x, y;

    juce::Point<float> toBox (juce::Point<float> design) const
    {
        return { x + design.x * scale, y + design.y * scale };
    }
};

Fit fitIn (int width, int height)
{
    const float scale = juce::jmin ((float) width / 620.0f, (float) height / 648.0f);
    return { scale, ((float) width - 620.0f * scale) / 2.0f, ((float) height - 648.0f * scale) / 2.0f };
}

// The smallest rectangle that holds every pixel not in the colour.
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background)
{
    int left = image.getWidth(), top = image.getHeight(), right = 0, bottom = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom) : juce::Rectangle<int>();
}

// A box of any shape, as a host that keeps neither the limits nor the aspect
// ratio gives it, or as the LV2 editor gets it: everything drawn lies where
// the design puts it, scaled and centred, so that nothing is cut off and the
// margins hold the background alone.
TEST (EditorView, ShowsTheWholeDesignCentredInABoxOfAnyShape)
{
    tonvale::test::FakeConnection fake;
    EditorView view (fake);
    view.setSize (620, 648);
    const auto designInk = inkBounds (render (view), Theme::background);
    // The title's top left, the footer's bottom right.
    ASSERT_LT (designInk.getX(), 40);
    ASSERT_GT (designInk.getBottom(), 618);

    struct Box
    {
        const char* what;
        int width, height;
    };
    const Box boxes[] {
        { "wide", 1000, 300 },
        { "tall", 300, 900 },
        { "tiny", 90, 40 },
        { "a little wider than the design", 700, 648 },
        { "large and tall", 1400, 1500 },
    };
    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.what);
        view.setSize (box.width, box.height);
        const auto image = render (view);
        const auto fit = fitIn (box.width, box.height);

        const auto expected = designInk.toFloat() * fit.scale + juce::Point<float> (fit.x, fit.y);
        const auto ink = inkBounds (image, Theme::background).toFloat();
        const float slack = 2.0f;
        EXPECT_NEAR (ink.getX(), expected.getX(), slack);
        EXPECT_NEAR (ink.getY(), expected.getY(), slack);
        EXPECT_NEAR (ink.getRight(), expected.getRight(), slack);
        EXPECT_NEAR (ink.getBottom(), expected.getBottom(), slack);

        // Key 48 plays a note: a light key, wherever the box puts it.
        if (fit.scale > 0.4f)
        {
            const auto key48 = fit.toBox ({ 28.0f + 10.0f, 474.0f + 80.0f }).toInt();
            EXPECT_EQ (pixel (image, key48.x, key48.y), juce::Colour (0xFFE8E8E8));
        }

        // What is remembered is the width the content is shown at, within the limits.
        EXPECT_EQ (fake.width, juce::jlimit (465, 1240, juce::roundToInt (620.0f * fit.scale)));
    }
}

// A point of the box finds what the design has there: a choice, the
// octave's plus, a black key.
TEST (EditorView, APointOfTheBoxFindsTheControlTheDesignHasThere)
{
    tonvale::test::FakeConnection fake;
    EditorView view (fake);
    view.setVisible (true);
    auto& content = view.getContent();

    for (const auto& [width, height] : { std::pair { 1000, 300 }, std::pair { 300, 900 }, std::pair { 777, 555 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        view.setSize (width, height);
        const auto fit = fitIn (width, height);

        // Dorian's button, the third of the scale row, at its centre.
        const auto dorian = fit.toBox ({ 104.0f + 141.0f + 33.0f, 144.0f + 15.0f });
        EXPECT_EQ (view.getComponentAt (dorian), content.getScaleButtons().getButton (2));

        // The fifth above the root, the eighth of the notes, and the library.
        const auto fifth = fit.toBox ({ 104.0f + 7.0f * 41.0f + 18.0f, 266.0f + 15.0f });
        EXPECT_EQ (view.getComponentAt (fifth), &content.getNoteToggles().getButton (7));
        const auto library = fit.toBox ({ 245.0f + 100.0f, 222.0f + 15.0f });
        auto* found = view.getComponentAt (library);
        auto& chooser = content.getLibraryChooser();
        EXPECT_TRUE (found == &chooser || chooser.isParentOf (found));

        const auto plus = fit.toBox ({ 496.0f + 81.0f, 310.0f + 15.0f });
        EXPECT_EQ (view.getComponentAt (plus), &content.getOctaveStepper().getPlusButton());
        const auto zonePlus = fit.toBox ({ 249.0f + 135.0f, 354.0f + 15.0f });
        EXPECT_EQ (view.getComponentAt (zonePlus), &content.getZoneStepper().getPlusButton());
        const auto programs = fit.toBox ({ 407.0f + 90.0f, 354.0f + 15.0f });
        EXPECT_EQ (view.getComponentAt (programs), &content.getProgramsSwitch());

        // C sharp 4, over the right edge of the eighth white key.
        auto& keyboard = content.getKeyboard();
        const auto cSharp = fit.toBox ({ 28.0f + 8.0f * 564.0f / 21.0f, 474.0f + 20.0f });
        EXPECT_EQ (view.getComponentAt (cSharp), &keyboard);
        EXPECT_EQ (keyboard.noteAt (keyboard.getLocalPoint (&view, cSharp)), 61);
    }
}

} // namespace
