// SPDX-License-Identifier: GPL-3.0-or-later

#include "BrandFonts.h"
#include "ChoiceButtons.h"
#include "ComponentTestHelpers.h"
#include "EditorContent.h"
#include "FakeConnection.h"
#include "KeyboardView.h"
#include "MidiTestHelpers.h"
#include "OctaveStepper.h"
#include "Palette.h"
#include "PluginProcessor.h"
#include "ProcessorConnection.h"
#include "ScaleLibrary.h"
#include "TonvaleLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{

using tonvale::test::countOtherPixels;
using tonvale::test::countPixels;
using tonvale::test::mouseAt;
using tonvale::test::pixel;
using tonvale::test::pumpMessages;
using tonvale::test::render;

// What a cleared image reads where nothing was drawn. Counting pixels that differ from it counts
// what a component painted.
const juce::Colour transparent { 0x00000000 };

// Takes the value in the parameter's own units and sets it as a host would, in the range 0 to 1:
// octave 1 of -3 to 3 becomes 4/6. Listeners are told, so a log that is attached records this
// change too.
void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

//==============================================================================
// Pixels the glyphs of the text cover, drawn 100 units high.
int inkOf (const juce::Font& font, const juce::String& text)
{
    // A single-channel image keeps coverage alone, which is what is counted below, and it starts
    // out cleared.
    juce::Image image (juce::Image::SingleChannel, 400, 150, true);
    {
        // The graphics context lives in its own scope, so drawing is finished before the pixels
        // are read.
        juce::Graphics g (image);
        g.setFont (font.withHeight (100.0f));
        g.drawSingleLineText (text, 10, 110);
    }
    // An edge pixel counts when more than half of it is covered, which keeps antialiasing from
    // inflating the sum.
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getAlpha() > 127 ? 1 : 0;
    return ink;
}

// Each member holds the face it is named for: a swapped resource would set
// the whole editor in the wrong letters.
TEST (EmbeddedFonts, EachFaceIsTheTypefaceItIsNamedFor)
{
    // The pointer shares one BrandFonts object with other holders and keeps it alive for as long
    // as one of them exists.
    juce::SharedResourcePointer<BrandFonts> fonts;
    EXPECT_TRUE (fonts->antonRegular->getName().contains ("Anton"));
    EXPECT_TRUE (fonts->cousineRegular->getName().contains ("Cousine"));
    EXPECT_TRUE (fonts->cousineBold->getName().contains ("Cousine"));
    EXPECT_TRUE (fonts->montserratExtraBold->getName().contains ("Montserrat"));

    // Cousine is monospaced, the others are not; its bold face is the heavier.
    const auto advance = [] (const juce::ReferenceCountedObjectPtr<juce::Typeface>& face, const char* text)
    { return face->getStringWidth (text); };
    // The narrowest and the widest letter tell the two kinds of face apart: equal advances mean
    // monospaced, unequal ones proportional.
    EXPECT_FLOAT_EQ (advance (fonts->cousineRegular, "i"), advance (fonts->cousineRegular, "W"));
    EXPECT_FLOAT_EQ (advance (fonts->cousineBold, "i"), advance (fonts->cousineBold, "W"));
    EXPECT_LT (advance (fonts->antonRegular, "i"), advance (fonts->antonRegular, "W"));
    EXPECT_LT (advance (fonts->montserratExtraBold, "i"), advance (fonts->montserratExtraBold, "W"));
    // Both letters are mainly stems, so their ink follows the stroke weight. Bold must have over a
    // quarter more: against 1000 pixels in regular it needs more than 1250.
    EXPECT_GT (inkOf (juce::Font (fonts->cousineBold), "Il"), inkOf (juce::Font (fonts->cousineRegular), "Il") * 5 / 4);
}

TEST (EmbeddedFonts, BrandFontsMapEveryCharacterTheEditorDraws)
{
    juce::SharedResourcePointer<BrandFonts> fonts;
    const juce::ReferenceCountedObjectPtr<juce::Typeface> faces[] {
        fonts->antonRegular, fonts->cousineRegular, fonts->cousineBold, fonts->montserratExtraBold
    };

    // The 94 printable ASCII characters after the space, then eight more: dashes, a bullet, an
    // ellipsis, the minus sign, infinity and two accented letters.
    juce::String text;
    for (juce::juce_wchar c = 0x21; c <= 0x7E; ++c)
        text += juce::String::charToString (c);
    for (const juce::juce_wchar c : { 0x2013, 0x2014, 0x2022, 0x2026, 0x2212, 0x221E, 0xE9, 0xFC })
        text += juce::String::charToString (c);

    for (const auto& face : faces)
    {
        // A missing face ends the test here, before it is dereferenced.
        ASSERT_NE (face, nullptr);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions (text, glyphs, offsets);
        // The loop below uses one index for glyphs and characters, so the two counts must agree
        // before it runs.
        ASSERT_EQ (glyphs.size(), text.length()) << face->getName();
        // Glyph 0 is the font's own sign for a missing character, so it fails here just as a
        // negative number does.
        for (int i = 0; i < glyphs.size(); ++i)
            EXPECT_GT (glyphs[i], 0) << face->getName() << ": no glyph for U+"
                                     << juce::String::toHexString ((int) text[i]);
    }
}

TEST (EmbeddedFonts, MonoAndDisplayUseTheirFacesAtThePointHeightAsked)
{
    juce::SharedResourcePointer<BrandFonts> fonts;

    // The same size and spacing in both weights, so the two fonts may differ in nothing but the
    // typeface.
    const auto bold = fonts->mono (10.5f, true, 0.06f);
    const auto regular = fonts->mono (10.5f, false, 0.06f);
    EXPECT_EQ (bold.getTypefacePtr(), fonts->cousineBold);
    EXPECT_EQ (regular.getTypefacePtr(), fonts->cousineRegular);
    EXPECT_FLOAT_EQ (bold.getHeight(), regular.getHeight());
    EXPECT_FLOAT_EQ (regular.getExtraKerningFactor(), 0.06f);
    // JUCE's font height spans ascent and descent and is not the point size. Multiplying by the
    // face's factor turns it back into points, which must give the 10.5 that was asked for.
    EXPECT_NEAR (regular.getHeight() * fonts->cousineRegular->getHeightToPointsFactor(), 10.5f, 1.0e-3f);

    const auto title = fonts->display (38.0f);
    EXPECT_EQ (title.getTypefacePtr(), fonts->antonRegular);
    EXPECT_NEAR (title.getHeight() * fonts->antonRegular->getHeightToPointsFactor(), 38.0f, 1.0e-3f);
}

// Text that the framework draws in its default font inside the editor is set
// in the one shared Cousine Regular.
TEST (EmbeddedFonts, TheLookAndFeelSharesTheFontHolder)
{
    juce::SharedResourcePointer<BrandFonts> fonts;
    TonvaleLookAndFeel lookAndFeel;
    // Comparing pointers shows more than the right face: the look and feel hands out the shared
    // object itself, not a second copy of the font.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f)), fonts->cousineRegular);
}

//==============================================================================
struct ButtonCase
{
    // What one button state must look like, read from two fixed pixels and from the colour of the
    // label's strokes.
    const char* what;
    bool toggled;
    juce::Button::ButtonState state;
    juce::Colour fill;    // at (4, 15)
    juce::Colour outline; // at (0, 15); transparent when none is drawn over the fill's edge
    juce::Colour text;
};

TEST (LookAndFeel, ButtonsInEveryState)
{
    TonvaleLookAndFeel lookAndFeel;

    const ButtonCase cases[] {
        { "toggled, held down", true, juce::Button::buttonDown, juce::Colour (0xFFD4D4D4), {}, Theme::background },
        { "toggled, pointer over it", true, juce::Button::buttonOver, Theme::text, {}, Theme::background },
        { "toggled, at rest", true, juce::Button::buttonNormal, Theme::text, {}, Theme::background },
        { "held down", false, juce::Button::buttonDown, Theme::line, Theme::muted, Theme::text },
        { "pointer over it", false, juce::Button::buttonOver, transparent, Theme::muted, Theme::text },
        { "at rest", false, juce::Button::buttonNormal, transparent, Theme::line, Theme::muted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextButton button ("C#");
        button.setLookAndFeel (&lookAndFeel);
        // At this size the probe at (4, 15) lies inside the left edge and clear of the centred
        // label, and (0, 15) lies on the edge itself.
        button.setBounds (0, 0, 37, 30);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // The state is forced, since no real pointer hovers over or presses a button that is on no
        // screen.
        button.setState (c.state);

        const auto image = render (button);
        EXPECT_EQ (pixel (image, 4, 15), c.fill);
        // A toggled button has no outline of its own to look for, so its edge is not probed.
        if (! c.toggled)
            EXPECT_EQ (pixel (image, 0, 15), c.outline);

        // Three times larger, glyph strokes cover whole pixels.
        const auto large = render (button, 3.0f);
        // The area is in the enlarged image's pixels: x 30 to 80 and y 20 to 69 of 111 by 90, the
        // middle of the button, where the outline cannot be counted as text.
        EXPECT_GT (countPixels (large, { 30, 20, 51, 50 }, c.text), 5);
        // The button lets go of the look and feel while both still exist. JUCE expects that no
        // component refers to a look and feel when it is destroyed.
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeel, WideLabelsShrinkToFitButNotBelowAMinimum)
{
    TonvaleLookAndFeel lookAndFeel;

    // Columns of the image that hold any ink.
    auto inkExtent = [] (const juce::Image& image)
    {
        // The first inked column starts the range instead of joining it: a union with the empty
        // range at 0 would stretch the extent to the left edge.
        juce::Range<int> extent;
        for (int x = 0; x < image.getWidth(); ++x)
            if (countOtherPixels (image, { x, 0, 1, image.getHeight() }, transparent) > 0)
                extent = extent.isEmpty() ? juce::Range<int> (x, x + 1) : extent.getUnionWith ({ x, x + 1 });
        return extent;
    };

    juce::TextButton wide ("MIXOLYDIAN");
    wide.setLookAndFeel (&lookAndFeel);
    wide.setBounds (0, 0, 66, 30);
    wide.setState (juce::Button::buttonNormal);
    // Without the outline, only the label is ink.
    auto image = render (wide);
    // Four strips two pixels wide wipe the outline off the 66 by 30 image. Left in, it would make
    // the extent run from edge to edge.
    image.clear ({ 0, 0, 2, 30 });
    image.clear ({ 64, 0, 2, 30 });
    image.clear ({ 0, 0, 66, 2 });
    image.clear ({ 0, 28, 66, 2 });
    const auto extent = inkExtent (image);
    // The label must stay three pixels clear of either side and yet be longer than 45 of the 66,
    // so shrinking it far more than needed fails as well.
    EXPECT_GE (extent.getStart(), 3);
    EXPECT_LE (extent.getEnd(), 63);
    EXPECT_GT (extent.getLength(), 45);

    juce::TextButton narrow ("HUNGARIAN");
    narrow.setLookAndFeel (&lookAndFeel);
    narrow.setBounds (0, 0, 8, 30);
    // A button eight units wide has no room for the word at a readable size. Enlarged it is 24
    // pixels wide, and the area from 6 to 17 leaves the outline out, so what is found there is
    // label.
    EXPECT_GT (countOtherPixels (render (narrow, 3.0f), { 6, 10, 12, 70 }, transparent), 0);

    wide.setLookAndFeel (nullptr);
    narrow.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, ResizeCornerIsTwoDiagonalStrokes)
{
    TonvaleLookAndFeel lookAndFeel;

    // Partly covered pixels are stored multiplied by their alpha, and dividing it out again loses
    // a little, so each channel may be off by 3.
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
               && std::abs (a.getBlue() - b.getBlue()) <= 3;
    };

    // The strokes change colour under the pointer but must keep their places, so the same pixels
    // are probed in both states.
    for (const bool over : { false, true })
    {
        SCOPED_TRACE (over);
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawCornerResizer (g, 16, 16, over, false);
        }

        const auto colour = over ? Theme::muted : Theme::lineStrong;
        // On the long stroke from (3.4, 13) to (13, 3.4), and on the short
        // one from (8.2, 13) to (13, 8.2).
        EXPECT_GT (pixel (image, 7, 8).getAlpha(), 100);
        // The long stroke runs where x + y = 16.4 and the short one where x + y = 21.2. The centre
        // of pixel (7, 8) sums to 16 and that of (10, 10) to 21, both within a third of a unit of
        // their stroke. (9, 9) sums to 19, more than 1.5 units from either.
        EXPECT_TRUE (near (pixel (image, 7, 8), colour));
        EXPECT_GT (pixel (image, 10, 10).getAlpha(), 100);
        EXPECT_TRUE (near (pixel (image, 10, 10), colour));
        // Off them: in the corner's top left, between the strokes, and in
        // the three units left clear at the right and bottom.
        for (const auto& p :
             { juce::Point<int> (2, 2), juce::Point<int> (9, 9), juce::Point<int> (15, 15), juce::Point<int> (15, 5) })
            EXPECT_EQ (pixel (image, p.x, p.y).getAlpha(), 0) << p.toString();
    }
}

//==============================================================================
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // One entry of the log. Values are compared with a small tolerance, because fractions such as
    // 1/11 are not exact as floats.
    struct Event
    {
        char kind; // b, v, e
        float value;
        bool operator== (const Event& o) const { return kind == o.kind && std::abs (value - o.value) < 1.0e-6f; }
    };

    // The value arrives scaled to 0 to 1, not as an index or an octave. The expected values are
    // therefore written as fractions.
    void parameterValueChanged (int, float value) override { events.push_back ({ 'v', value }); }
    // The start and the end of a gesture share this callback and carry no value, so 0 stands in
    // for it.
    void parameterGestureChanged (int, bool starting) override { events.push_back ({ starting ? 'b' : 'e', 0.0f }); }

    std::vector<Event> events;
};

std::ostream& operator<< (std::ostream& os, const GestureLog::Event& e) { return os << e.kind << e.value; }

// Returns every lit button rather than the first, so a comparison with one index also fails when a
// second light was left on.
std::vector<int> litButtons (const ChoiceButtons& buttons)
{
    std::vector<int> lit;
    for (int i = 0; i < buttons.getNumButtons(); ++i)
        if (buttons.getButton (i)->getToggleState())
            lit.push_back (i);
    return lit;
}

class Controls : public ::testing::Test
{
protected:
    // The connection refers to the processor and is declared after it, so it is destroyed first.
    // The log is destroyed before both, so a test that adds it as a listener takes it off again
    // before it ends.
    TonvaleProcessor processor;
    ProcessorConnection connection { processor };
    GestureLog log;
};

TEST_F (Controls, ClickSendsOneGestureAndMovesTheLight)
{
    ChoiceButtons roots (connection, tonvale::Setting::root, processor.rootParam->choices, 12);
    roots.setBounds (0, 0, 488, 30);
    // The light is right as soon as the buttons are made, without a call to show().
    EXPECT_EQ (litButtons (roots), std::vector<int> { 0 });

    processor.rootParam->addListener (&log);
    // triggerClick() only posts a message. Nothing has happened until pumpMessages() delivers it.
    roots.getButton (1)->triggerClick();
    pumpMessages();
    // Twelve roots have the indices 0 to 11, so root 1 is 1/11 on the host's scale. The begin and
    // the end must enclose the value.
    EXPECT_EQ (log.events, (std::vector<GestureLog::Event> { { 'b', 0 }, { 'v', 1.0f / 11.0f }, { 'e', 0 } }));
    EXPECT_EQ (processor.rootParam->getIndex(), 1);
    EXPECT_EQ (litButtons (roots), std::vector<int> { 1 });

    // The lit button sends nothing.
    log.events.clear();
    // A click on the choice that is already made must neither send a gesture nor switch its light
    // off.
    roots.getButton (1)->triggerClick();
    pumpMessages();
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (litButtons (roots), std::vector<int> { 1 });
    processor.rootParam->removeListener (&log);
}

TEST_F (Controls, TheLightFollowsTheHostFromAnyThread)
{
    // Set before the buttons exist, so the first check covers what they read while being made.
    setPlain (*processor.scaleParam, 13.0f);
    juce::StringArray shortNames;
    for (const auto& scale : tonvale::scales())
        shortNames.add (scale.shortName);
    ChoiceButtons scales (connection, tonvale::Setting::scale, shortNames, 7);
    EXPECT_EQ (litButtons (scales), std::vector<int> { 13 });

    ChoiceButtons layouts (connection, tonvale::Setting::layout, { "WHITE", "BLACK", "ALL" }, 3);
    bool clicked = false;
    for (int i = 0; i < 3; ++i)
        layouts.getButton (i)->onStateChange = [&clicked] { clicked = true; };

    // A host may set a parameter from a thread that is not the message thread. The join comes
    // first, so the new value is in place before the messages are pumped and the settings read.
    std::thread host ([this] { processor.layoutParam->setValueNotifyingHost (1.0f); });
    host.join();
    pumpMessages();
    // What the window does at its next display refresh.
    layouts.show (connection.getSettings());
    // 1.0 is the top of the range, the last of three layouts, index 2.
    EXPECT_EQ (litButtons (layouts), std::vector<int> { 2 });

    // Here show() alone moves the light, with no messages pumped in between: it takes everything
    // from the settings it is given.
    setPlain (*processor.layoutParam, 1.0f);
    layouts.show (connection.getSettings());
    EXPECT_EQ (litButtons (layouts), std::vector<int> { 1 });
}

TEST_F (Controls, GridsPlaceTheirButtons)
{
    struct Case
    {
        // xs holds the left edges of the first buttons and may be shorter than the grid. last is
        // the whole rectangle of the final button.
        int numLabels, columns, width, height;
        juce::Rectangle<int> last;
        std::vector<int> xs;
    };

    // Gaps are 4 wide. Seven columns in 488 are (488 - 24) / 7 = 66.29 wide, a step of 70.29, so
    // the edges fall at 70.29, 140.57 and 210.86 and round to 70, 141 and 211. Rounding each edge
    // from the exact step keeps errors from adding up. Thirteen labels leave the last row one
    // short, and the last button sits in its sixth column at 351.
    const Case cases[] {
        { 12, 12, 488, 30, { 451, 0, 37, 30 }, { 0, 41, 82, 123 } },
        { 14, 7, 488, 64, { 422, 34, 66, 30 }, { 0, 70, 141, 211, 281, 351, 422 } },
        { 3, 3, 252, 30, { 171, 0, 81, 30 }, { 0, 85, 171 } },
        { 13, 7, 488, 64, { 351, 34, 66, 30 }, { 0, 70, 141 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numLabels);
        juce::StringArray labels;
        for (int i = 0; i < c.numLabels; ++i)
            labels.add (juce::String (i));

        tonvale::test::FakeConnection fake;
        ChoiceButtons grid (fake, tonvale::Setting::scale, labels, c.columns);
        grid.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (grid.getButton (c.numLabels - 1)->getBounds(), c.last);
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_EQ (grid.getButton ((int) i)->getX(), c.xs[i]) << i;
    }

    tonvale::test::FakeConnection fake;
    ChoiceButtons empty (fake, tonvale::Setting::layout, {}, 3);
    empty.setBounds (0, 0, 100, 30);
    // A grid made without labels must survive being laid out and has no buttons.
    EXPECT_EQ (empty.getNumButtons(), 0);
}

TEST_F (Controls, StepperStepsWithinItsRange)
{
    OctaveStepper stepper (connection);
    stepper.setBounds (0, 0, 96, 30);
    // Two square buttons of 30 at the ends of 96 leave 36 units between them for the value.
    EXPECT_EQ (stepper.getMinusButton().getBounds(), juce::Rectangle<int> (0, 0, 30, 30));
    EXPECT_EQ (stepper.getPlusButton().getBounds(), juce::Rectangle<int> (66, 0, 30, 30));
    // The button shows the real minus sign, U+2212, while its name is the plain ASCII hyphen.
    EXPECT_EQ (stepper.getMinusButton().getButtonText(), juce::String::fromUTF8 ("\xe2\x88\x92"));
    EXPECT_EQ (stepper.getMinusButton().getName(), "-");

    processor.octaveParam->addListener (&log);
    stepper.getPlusButton().triggerClick();
    pumpMessages();
    // Octave 1 in the range -3 to 3 is (1 + 3) / 6, hence 4/6.
    EXPECT_EQ (log.events, (std::vector<GestureLog::Event> { { 'b', 0 }, { 'v', 4.0f / 6.0f }, { 'e', 0 } }));
    EXPECT_EQ (processor.octaveParam->get(), 1);

    struct End
    {
        // The outermost octave at one end, with the button that would go beyond it.
        float value;
        juce::TextButton& button;
    };
    for (const auto& end : { End { 3.0f, stepper.getPlusButton() }, End { -3.0f, stepper.getMinusButton() } })
    {
        setPlain (*processor.octaveParam, end.value);
        // setPlain() has just written its own value to the log, so it is cleared before the click
        // that must add nothing.
        log.events.clear();
        end.button.triggerClick();
        pumpMessages();
        EXPECT_TRUE (log.events.empty()) << end.value;
        EXPECT_EQ (processor.octaveParam->get(), (int) end.value);
    }
    processor.octaveParam->removeListener (&log);
}

TEST_F (Controls, StepperShowsTheValueBetweenItsButtons)
{
    TonvaleLookAndFeel lookAndFeel;
    OctaveStepper stepper (connection);
    stepper.setLookAndFeel (&lookAndFeel);
    stepper.setBounds (0, 0, 96, 30);

    for (const float value : { 0.0f, 2.0f, -3.0f })
    {
        setPlain (*processor.octaveParam, value);
        stepper.show (connection.getSettings());
        // Enlarged three times, the buttons end at 90 and start again at 198. Both areas below lie
        // between these columns.
        const auto image = render (stepper, 3.0f);
        EXPECT_GT (countPixels (image, { 100, 15, 88, 60 }, Theme::text), 5) << value;
        // The top four units above the digits must be empty, so whatever lies behind the stepper
        // shows through.
        EXPECT_EQ (countOtherPixels (image, { 95, 0, 98, 12 }, transparent), 0) << "no background of its own";
    }
    stepper.setLookAndFeel (nullptr);
}

//==============================================================================
// The window's controls on a connection that writes down what reaches the
// plug-in: a click or a key is one gesture on its own setting, begun, set
// and ended in that order, and a choice already made sends nothing.
TEST (ControlsOnAConnection, EachClickAndKeyIsOneGestureOnItsSetting)
{
    tonvale::test::FakeConnection fake;
    EditorContent content (fake);
    content.setSize (620, 648);
    auto& stepper = content.getOctaveStepper();
    using K = juce::KeyPress;

    // An action and the calls it must cause. The steps share one window and one set of settings,
    // so each starts where the one before ended and their order matters.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
    };
    // The fake starts at root 0, scale 1, the first layout and octave 0. Right therefore moves the
    // scale from 1 to 2, End takes the layout to 2, and plus followed by End takes the octave to 1
    // and then to 3. Steps with an empty list are those that would change nothing, or that carry
    // Ctrl and are left to the host.
    const Step steps[] {
        { "a click on D",
          [&] { content.getRootButtons().getButton (2)->triggerClick(); },
          { "begin root", "root 2", "end root" } },
        { "a click on the lit D", [&] { content.getRootButtons().getButton (2)->triggerClick(); }, {} },
        { "Right on the scales",
          [&] { content.getScaleButtons().keyPressed (K (K::rightKey)); },
          { "begin scale", "scale 2", "end scale" } },
        { "End on the keys",
          [&] { content.getLayoutButtons().keyPressed (K (K::endKey)); },
          { "begin layout", "layout 2", "end layout" } },
        { "Space on the lit choice", [&] { content.getLayoutButtons().keyPressed (K (K::spaceKey)); }, {} },
        { "a click on plus",
          [&] { stepper.getPlusButton().triggerClick(); },
          { "begin octave", "octave 1", "end octave" } },
        { "End on the octave",
          [&] { stepper.keyPressed (K (K::endKey)); },
          { "begin octave", "octave 3", "end octave" } },
        { "plus at the top", [&] { stepper.getPlusButton().triggerClick(); }, {} },
        { "minus", [&] { stepper.getMinusButton().triggerClick(); }, { "begin octave", "octave 2", "end octave" } },
        { "Home on the octave",
          [&] { stepper.keyPressed (K (K::homeKey)); },
          { "begin octave", "octave -3", "end octave" } },
        { "minus at the bottom", [&] { stepper.getMinusButton().triggerClick(); }, {} },
        { "a key with Ctrl, the host's",
          [&] { content.getRootButtons().keyPressed (K (K::rightKey, juce::ModifierKeys::ctrlModifier, 0)); },
          {} },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Clearing first makes the list hold this step's calls alone. Pumping is needed for the
        // clicks, which arrive as messages.
        fake.calls.clear();
        step.act();
        pumpMessages();
        EXPECT_EQ (fake.calls, step.calls);
    }
    // The sum of all steps, which also shows that the steps without calls left the settings alone.
    EXPECT_EQ (fake.settings, (tonvale::Settings { 2, 2, tonvale::Layout::allKeys, -3 }));
}

// The light and the octave show what the connection says, not what was
// clicked: a host may take a value late, change it, or refuse it.
TEST (ControlsOnAConnection, TheWindowShowsWhatTheConnectionSays)
{
    tonvale::test::FakeConnection fake;
    // The fake still writes down the calls but leaves its settings as they are, like a host that
    // has not taken the values yet.
    fake.holdsValuesBack = true;
    TonvaleLookAndFeel lookAndFeel;
    EditorContent content (fake);
    content.setLookAndFeel (&lookAndFeel);
    content.setSize (620, 648);

    content.getScaleButtons().getButton (4)->triggerClick();
    content.getOctaveStepper().getPlusButton().triggerClick();
    pumpMessages();
    // Both gestures are sent in full, though neither value takes effect.
    EXPECT_EQ (
        fake.calls,
        (std::vector<std::string> { "begin scale", "scale 4", "end scale", "begin octave", "octave 1", "end octave" }));
    // The light stays on scale 1, where it started. A button that lit itself on the click would
    // show 4 here.
    EXPECT_EQ (litButtons (content.getScaleButtons()), std::vector<int> { 1 });
    content.refresh();
    EXPECT_EQ (litButtons (content.getScaleButtons()), std::vector<int> { 1 });

    // The host settles on other values; the next display refresh shows them all.
    fake.settings = { 7, 5, tonvale::Layout::allKeys, -2 };
    // All four settings changed behind the window's back. One refresh() must read them all, with
    // no message from the connection.
    content.refresh();
    EXPECT_EQ (litButtons (content.getRootButtons()), std::vector<int> { 7 });
    EXPECT_EQ (litButtons (content.getScaleButtons()), std::vector<int> { 5 });
    EXPECT_EQ (litButtons (content.getLayoutButtons()), std::vector<int> { 2 });

    // Between its buttons, the stepper reads as one made on these settings.
    OctaveStepper fresh (fake);
    fresh.setLookAndFeel (&lookAndFeel);
    fresh.setBounds (content.getOctaveStepper().getBounds());
    // The octave is painted, not kept in a component that could be asked for its text, so the
    // picture is compared with that of a stepper made from the same settings.
    const auto shown = render (content.getOctaveStepper(), 3.0f);
    const auto expected = render (fresh, 3.0f);
    int differing = 0;
    // The comparison covers the columns from 90 to 197, the 36 units between the buttons, and
    // leaves the buttons themselves out.
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 3 * 30; x < 3 * 66; ++x)
            differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
    // Two blank pictures would be equal as well, so this makes sure that something is drawn there.
    EXPECT_GT (countOtherPixels (shown, { 90, 0, 108, 90 }, transparent), 50);

    fresh.setLookAndFeel (nullptr);
    content.setLookAndFeel (nullptr);
}

//==============================================================================
// What a host is told for changes of several settings made as one: each
// begun, then each set, then each ended, in the settings' order.
std::vector<std::string> oneGesture (const std::vector<std::pair<std::string, int>>& changes)
{
    // For scale 1 and custom 0 the result is "begin scale", "begin custom", "scale 1", "custom 0",
    // "end scale", "end custom". Begins come first and ends last, so a host can take the changes
    // as one.
    std::vector<std::string> calls;
    for (const auto& change : changes)
        calls.push_back ("begin " + change.first);
    for (const auto& change : changes)
        calls.push_back (change.first + " " + std::to_string (change.second));
    for (const auto& change : changes)
        calls.push_back ("end " + change.first);
    return calls;
}

// The custom scale's controls: the switch starts from the notes that play,
// a note starts from them too or edits the custom set, the library writes a
// named scale's notes, the Scale row turns the custom scale off; each one
// gesture, of only the settings that change.
TEST (CustomScaleControls, EachChangeIsOneGestureOfWhatChanges)
{
    tonvale::test::FakeConnection fake;
    EditorContent content (fake);
    content.setSize (620, 648);
    auto& notes = content.getNoteToggles();
    auto& library = content.getLibraryChooser();
    auto& scales = content.getScaleButtons();
    using K = juce::KeyPress;

    // As above, the steps build on each other: every expected list is the difference between the
    // settings left by the previous step and the new ones.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
    };
    // The stored set starts as Minor: 0 2 3 5 7 8 10. Dorian changes only the scale, so the
    // tritone must turn the stored set into 0 2 3 5 6 7 9 10: 6 and 9 on, 8 off. Hirajoshi is 0 2
    // 3 7 8, which takes 6, 9, 10 and 11 out again and brings 8 back. Intervals that are already
    // right, such as 7, are not sent.
    const Step steps[] {
        { "the switch, with Minor's notes kept",
          [&] { content.getCustomSwitch().triggerClick(); },
          oneGesture ({ { "custom", 1 } }) },
        { "the switch again", [&] { content.getCustomSwitch().triggerClick(); }, oneGesture ({ { "custom", 0 } }) },
        { "Dorian", [&] { scales.getButton (2)->triggerClick(); }, oneGesture ({ { "scale", 2 } }) },
        { "the tritone while Dorian plays: Dorian's notes, the tritone, on",
          [&] { notes.getButton (6).triggerClick(); },
          oneGesture ({ { "interval6", 1 }, { "interval8", 0 }, { "interval9", 1 }, { "custom", 1 } }) },
        { "the 4th off: Ukrainian Dorian",
          [&] { notes.getButton (5).triggerClick(); },
          oneGesture ({ { "interval5", 0 } }) },
        { "the root", [&] { notes.getButton (0).triggerClick(); }, {} },
        { "End and Space on the notes",
          [&]
          {
              // End moves to the last note and Space switches it. Moving sends nothing, so the two
              // keys together make a single gesture.
              notes.keyPressed (K (K::endKey));
              notes.keyPressed (K (K::spaceKey, {}, ' '));
          },
          oneGesture ({ { "interval11", 1 } }) },
        { "a key with Ctrl on the notes",
          [&] { notes.keyPressed (K (K::spaceKey, juce::ModifierKeys::ctrlModifier, ' ')); },
          {} },
        { "Hirajoshi from the library",
          [&] { library.choose (42); },
          oneGesture ({ { "interval6", 0 },
                        { "interval8", 1 },
                        { "interval9", 0 },
                        { "interval10", 0 },
                        { "interval11", 0 } }) },
        { "Minor while the custom scale plays",
          [&] { scales.getButton (1)->triggerClick(); },
          oneGesture ({ { "scale", 1 }, { "custom", 0 } }) },
        { "Home on the library: Major's notes, on",
          [&] { library.keyPressed (K (K::homeKey)); },
          oneGesture ({ { "interval3", 0 },
                        { "interval4", 1 },
                        { "interval5", 1 },
                        { "interval8", 0 },
                        { "interval9", 1 },
                        { "interval11", 1 },
                        { "custom", 1 } }) },
        { "the lit Minor: the custom scale off",
          [&] { scales.getButton (1)->triggerClick(); },
          oneGesture ({ { "custom", 0 } }) },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        fake.calls.clear();
        step.act();
        pumpMessages();
        EXPECT_EQ (fake.calls, step.calls);
    }
    // The custom scale ends switched off, but its notes are kept: 0xAB5 has the bits 0, 2, 4, 5,
    // 7, 9 and 11, the Major taken from the library.
    EXPECT_FALSE (fake.settings.custom);
    EXPECT_EQ (fake.settings.customSet, 0xAB5);
    EXPECT_EQ (fake.settings.scale, 1);
}

// Only what plays looks lit: the Scale row keeps its choice but shows it
// unlit while a custom scale plays; the notes show the set, spelled for it;
// the longest name leaves the advice whole.
// A button is lit when most of its inside is in the text colour.
bool isLit (const juce::Image& image, juce::Rectangle<int> button)
{
    // The margin takes off the outline and the rounded edge. Of a button of 66 by 30, 54 by 22
    // pixels remain, so more than 594 must be in the text colour. The label of an unlit button has
    // that colour in places but covers far less than half.
    const auto inside = button.reduced (6, 4);
    return countPixels (image, inside, Theme::text) > inside.getWidth() * inside.getHeight() / 2;
}

TEST (CustomScaleControls, TheRowsShowWhatPlays)
{
    tonvale::test::FakeConnection fake;
    TonvaleLookAndFeel lookAndFeel;
    EditorContent content (fake);
    content.setLookAndFeel (&lookAndFeel);
    content.setSize (620, 648);
    // Changed directly in the fake, as a host would do it, so the window knows nothing of it
    // before refresh().
    fake.settings.root = 2;
    fake.settings.scale = 2;
    content.refresh();

    auto& notes = content.getNoteToggles();
    // A button's bounds are relative to its row. Adding the row's position turns them into places
    // in the picture of the whole window.
    const auto dorian = content.getScaleButtons().getButton (2)->getBounds() + content.getScaleButtons().getPosition();
    const auto noteArea = [&notes] (int semitones)
    { return notes.getButton (semitones).getBounds() + notes.getPosition(); };

    struct Case
    {
        // The labels are listed from the root upwards in semitones, one for each of the twelve
        // buttons.
        const char* what;
        bool custom;
        tonvale::PitchSet set;
        const char* labels;
        bool dorianLit, switchLit;
    };
    // In the first case the stored set is Minor but is not switched on, so Dorian's notes must
    // light up. 0x6CD has the bits 0, 2, 3, 6, 7, 9 and 10, with the tritone in place of the 4th,
    // and its sixth note changes from Ab to G#.
    const Case cases[] {
        // Off notes by the interval they would add: the tritone a diminished
        // 5th beside the 4th, an augmented 4th without it.
        { "Dorian plays", false, tonvale::minorSet, "D Eb E F F# G Ab A Bb B C C#", true, false },
        { "Ukrainian Dorian, custom", true, 0x6CD, "D Eb E F F# G G# A Bb B C C#", false, true },
        { "the root alone", true, 0x000, "D Eb E F F# G G# A Bb B C C#", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fake.settings.custom = c.custom;
        fake.settings.customSet = c.set;
        content.refresh();
        const auto image = render (content);

        const auto litArea = [&image] (juce::Rectangle<int> r) { return isLit (image, r); };
        EXPECT_EQ (litArea (dorian), c.dorianLit);
        EXPECT_TRUE (content.getScaleButtons().getButton (2)->getToggleState()) << "the row keeps its value";
        EXPECT_EQ (litArea (content.getCustomSwitch().getBounds()), c.switchLit);

        juce::StringArray labels;
        // The set that really plays, from the scale or from the custom notes. Bit n answers for
        // the button n semitones above the root, so a wrong light is reported with its interval.
        const auto set = fake.settings.getPitchSet();
        for (int semitones = 0; semitones < 12; ++semitones)
        {
            labels.add (notes.getButton (semitones).getButtonText());
            EXPECT_EQ (litArea (noteArea (semitones)), ((set >> semitones) & 1) != 0) << semitones;
        }
        EXPECT_EQ (labels.joinIntoString (" "), c.labels);
    }

    // The longest name beside the longest advice: a gap of background stays
    // between the two (a name longer than any now would shrink).
    fake.settings.root = 8;
    fake.settings.customSet = tonvale::pitchSetOf (tonvale::namedScale (37));
    // The name is looked up by index. Should the library's order change, the test stops here
    // instead of measuring a shorter name.
    ASSERT_STREQ (fake.settings.getScale().name, "Half-Whole Diminished");
    content.refresh();
    const auto image = render (content);
    // One line of text, 30 units high, at the top of the hint area. It holds the scale's name and
    // the advice.
    const auto line = content.getHintArea().withHeight (30);
    // gap counts the empty columns in a row and falls back to 0 at the first inked one; widestGap
    // keeps the longest run. The spaces between letters and words are short runs, so only a real
    // separation reaches 10.
    int gap = 0, widestGap = 0;
    // The outer 100 columns on either side are left out, so blank margins there cannot pass for
    // the gap in the middle.
    for (int x = line.getX() + 100; x < line.getRight() - 100; ++x)
    {
        const bool empty = countOtherPixels (image, { x, line.getY(), 1, line.getHeight() }, Theme::background) == 0;
        gap = empty ? gap + 1 : 0;
        widestGap = juce::jmax (widestGap, gap);
    }
    EXPECT_GE (widestGap, 10);

    content.setLookAndFeel (nullptr);
}

// The switch keys' row lights what is on, the legend shows only while Switch
// keys is on, and the zone's keys on the keyboard are marked as switches
// where the zone lies inside its three octaves.
TEST (SwitchKeysControls, TheRowTheLegendAndTheMarkedKeysShowWhatPlays)
{
    tonvale::test::FakeConnection fake;
    TonvaleLookAndFeel lookAndFeel;
    EditorContent content (fake);
    content.setLookAndFeel (&lookAndFeel);
    content.setSize (620, 648);
    fake.settings.root = 2;
    fake.settings.scale = 2;

    // A band across one key in the window's coordinates, with the top 60 and the bottom 30 units
    // cut off and 3 more on either side to keep clear of the neighbours' borders.
    const auto keyArea = [&content] (int note)
    {
        auto& keyboard = content.getKeyboard();
        return (keyboard.getKeyBounds (note).getSmallestIntegerContainer() + keyboard.getPosition())
            .withTrimmedTop (60)
            .withTrimmedBottom (30)
            .reduced (3, 0);
    };
    struct Case
    {
        const char* what;
        bool switches, programs;
        int zone;
        bool legend;
        bool c5Marked; // C5, the previous scale's key with the zone at C4
    };
    // The zone is two octaves long. At C1 it covers the notes 24 to 47 and ends just below the
    // keyboard, which starts at 48, so the legend shows but no key is marked. At C4 it covers 60
    // to 83, and C5 is note 72 in it.
    const Case cases[] {
        { "off", false, false, 4, false, false },
        { "on, the zone at C1, below the keyboard", true, false, 1, true, false },
        { "on, the zone at C4", true, true, 4, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fake.settings.switches = c.switches;
        fake.settings.programs = c.programs;
        fake.settings.zone = c.zone;
        content.refresh();
        const auto image = render (content);

        const auto lit = [&image] (juce::Rectangle<int> r) { return isLit (image, r); };
        EXPECT_EQ (lit (content.getSwitchKeysSwitch().getBounds()), c.switches);
        EXPECT_EQ (lit (content.getProgramsSwitch().getBounds()), c.programs);
        EXPECT_EQ (countOtherPixels (image, content.getLegendArea(), Theme::background) > 100, c.legend);
        // The mark must be seen and also be said: the picture and the spoken description of the
        // key are checked against the same expectation.
        EXPECT_EQ (countPixels (image, keyArea (72), Theme::fog) > 100, c.c5Marked);
        EXPECT_EQ (content.getKeyboard().describeKey (72).contains ("switch"), c.c5Marked);
    }
    // The literal is split before the B, because B is a hexadecimal digit and would be read as
    // part of the escape \x93.
    EXPECT_EQ (EditorContent::zoneText (4),
               juce::String::fromUTF8 ("C4\xe2\x80\x93"
                                       "B5"));

    content.setLookAndFeel (nullptr);
}

//==============================================================================
struct NoteLog : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        // Note-ons and note-offs go into one list, so the tests can check their order against each
        // other as well as their values.
        events.push_back ({ true, channel, note, velocity });
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ false, channel, note, velocity });
    }

    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
        bool operator== (const Event& o) const
        {
            // Velocities are compared exactly: 0.8 is handed through as the same float, and no
            // arithmetic comes between.
            return on == o.on && channel == o.channel && note == o.note && velocity == o.velocity;
        }
    };

    std::vector<Event> events;
};

std::ostream& operator<< (std::ostream& os, const NoteLog::Event& e)
{
    return os << (e.on ? "on " : "off ") << e.channel << "/" << e.note << "@" << e.velocity;
}

class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 564 wide for the 21 white keys from C3 to B5. Of the 128 units of height, the keys take
        // 110 and the strip below them 18.
        view.setBounds (0, 0, 564, 128);
        processor.keyboardState.addListener (&log);
    }

    // The log is destroyed before the view, and a view that closes with a key down still sends its
    // release. The log must be off the list by then.
    void TearDown() override { processor.keyboardState.removeListener (&log); }

    juce::Point<float> centreOf (int note) const
    {
        const auto key = view.getKeyBounds (note);
        // Black keys are 66 high. Height 10 hits one of them; height 80 is below them all, so it
        // hits the white key even where a black one overlaps it.
        return { key.getCentreX(), tonvale::isBlackKey (note) ? 10.0f : 80.0f };
    }

    TonvaleProcessor processor;
    ProcessorConnection connection { processor };
    KeyboardView view { connection };
    NoteLog log;
};

TEST_F (Keyboard, KeyGeometryAndHitTest)
{
    const float w = 564.0f / 21.0f;
    EXPECT_EQ (view.getKeyBounds (48), juce::Rectangle<float> (0.0f, 0.0f, w, 110.0f));
    // Middle C is seven white keys to the right of C3. White keys lie side by side, and the black
    // keys take no width from them.
    EXPECT_EQ (view.getKeyBounds (60), juce::Rectangle<float> (7.0f * w, 0.0f, w, 110.0f));
    EXPECT_EQ (view.getKeyBounds (83), juce::Rectangle<float> (20.0f * w, 0.0f, w, 110.0f));
    const auto cSharp = view.getKeyBounds (49);
    // The key is centred on the border between C and D: with w about 26.86 it runs from 18.5 to
    // 35.2. Its height is 60 percent of a white key's 110.
    EXPECT_FLOAT_EQ (cSharp.getX(), w - 0.31f * w);
    EXPECT_FLOAT_EQ (cSharp.getWidth(), 0.62f * w);
    EXPECT_FLOAT_EQ (cSharp.getHeight(), 66.0f);

    struct Probe
    {
        float x, y;
        int note;
    };
    // The first two share x = 24.9, inside C sharp's range, and differ only in height. The points
    // at -1 and 564 lie just outside the view, since its right edge is no longer part of it.
    const Probe probes[] {
        { w - 2.0f, 10.0f, 49 }, // the upper part of a black key plays the black key
        { w - 2.0f, 80.0f, 48 }, // below it, the white key
        { w, 80.0f, 50 },        // a border belongs to the higher key
        { 1.0f, 1.0f, 48 },      { 563.0f, 100.0f, 83 }, { 300.0f, 110.0f, -1 }, // the label strip
        { -1.0f, 50.0f, -1 },    { 564.0f, 50.0f, -1 },
    };
    for (const auto& p : probes)
        EXPECT_EQ (view.noteAt ({ p.x, p.y }), p.note) << p.x << ", " << p.y;

    KeyboardView flat (connection);
    // A view of 18 units is all strip. The keys have no height, so even its top row must hit none;
    // the second point would be on C sharp in a taller view.
    flat.setBounds (0, 0, 564, 18);
    EXPECT_EQ (flat.noteAt ({ 10.0f, 0.0f }), -1);
    EXPECT_EQ (flat.noteAt ({ 20.0f, 5.0f }), -1);
}

TEST_F (Keyboard, MousePlaysTheKeysAndTheProcessorRemapsThem)
{
    // One octave up, so that the notes coming out differ from the keys that were clicked.
    setPlain (*processor.octaveParam, 1.0f);
    processor.prepareToPlay (48000.0, 256);

    view.mouseDown (mouseAt (view, centreOf (60)));
    view.mouseDrag (mouseAt (view, centreOf (60).translated (3.0f, 5.0f))); // within the key: nothing
    // Moving to another key releases the old one before pressing the new one, so the mouse holds
    // one note at a time.
    view.mouseDrag (mouseAt (view, centreOf (62)));
    view.mouseUp (mouseAt (view, centreOf (62)));

    // The keyboard state receives the keys as clicked, 60 and 62, without the octave. The
    // remapping happens later, in the processor.
    EXPECT_EQ (log.events,
               (std::vector<NoteLog::Event> {
                   { true, 1, 60, 0.8f }, { false, 1, 60, 0.0f }, { true, 1, 62, 0.8f }, { false, 1, 62, 0.0f } }));

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    // The clicks wait in the keyboard state until a block is processed, and the buffer that went
    // in empty comes back with the remapped notes.
    processor.processBlock (audio, midi);
    std::vector<std::vector<int>> bytes;
    for (const auto& row : tonvale::test::rowsOf (midi))
        bytes.push_back (row.bytes);
    // Velocity 0.8 becomes 102, from 0.8 * 127 = 101.6. Positions are left out of the comparison,
    // which looks at order and bytes.
    EXPECT_EQ (
        bytes,
        (std::vector<std::vector<int>> { { 0x90, 72, 102 }, { 0x80, 72, 0 }, { 0x90, 74, 102 }, { 0x80, 74, 0 } }));
}

// Found by fuzzing: the hardware keyboard shares channel 1 with the mouse.
// When its release of the same key, or an All Notes Off, comes in the block
// that also carries the click, the keyboard state forgets the key is held
// before the click plays, and would then drop the mouse's release.
TEST_F (Keyboard, MouseReleaseEndsItsNoteWhateverTheHardwareDidToTheKey)
{
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);

    for (const bool allNotesOff : { false, true })
    {
        SCOPED_TRACE (allNotesOff ? "All Notes Off" : "note-off");
        // The press is waiting when the block below comes. That block therefore carries both the
        // hardware's message and the click.
        view.mouseDown (mouseAt (view, centreOf (64)));

        juce::MidiBuffer midi;
        if (allNotesOff)
            tonvale::test::addController (midi, 1, 123, 0, 0);
        else
            tonvale::test::addNoteOff (midi, 1, 64, 0, 0);
        processor.processBlock (audio, midi);
        ASSERT_FALSE (tonvale::test::rowsOf (midi).empty());
        // The click's note-on comes last, after whatever the hardware's message caused. Key 64 is
        // E, which C minor turns into 63.
        EXPECT_EQ (tonvale::test::rowsOf (midi).back().bytes, (std::vector<int> { 0x90, 63, 102 }));

        view.mouseUp (mouseAt (view, centreOf (64)));
        juce::MidiBuffer next;
        processor.processBlock (audio, next);
        const auto rows = tonvale::test::rowsOf (next);
        // Exactly one release, and for note 63: none would leave the note hanging, and a second
        // would be a release without a press.
        ASSERT_EQ (rows.size(), 1u);
        EXPECT_EQ (rows[0].bytes, (std::vector<int> { 0x80, 63, 0 }));
        // The key must also be free in the keyboard state, which the second round starts from.
        EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));
    }
}

TEST_F (Keyboard, DraggingOffTheKeysReleasesAndClosingReleasesToo)
{
    view.mouseDown (mouseAt (view, centreOf (64)));
    // Height 120 is below the keys, on the strip. The button is still down, so going back onto the
    // key plays it again.
    view.mouseDrag (mouseAt (view, { 300.0f, 120.0f }));
    view.mouseDrag (mouseAt (view, centreOf (64)));
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 64));

    {
        // A second view on the same connection. Its end of life must release the key it pressed,
        // 65, and leave the first view's 64 sounding: the log below has no second release of 64.
        KeyboardView closing (connection);
        closing.setBounds (0, 0, 564, 128);
        closing.mouseDown (mouseAt (closing, centreOf (65)));
        EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 65));
    }
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 65));

    EXPECT_EQ (log.events,
               (std::vector<NoteLog::Event> { { true, 1, 64, 0.8f },
                                              { false, 1, 64, 0.0f },
                                              { true, 1, 64, 0.8f },
                                              { true, 1, 65, 0.8f },
                                              { false, 1, 65, 0.0f } }));
}

struct KeyLook
{
    // The expected look of one key. The outline is checked on black keys only.
    int note;
    juce::Colour fill;
    bool labelled;
    bool outlined;
};

TEST (KeyText, KeysSayWhatTheyPlay)
{
    struct Case
    {
        // The key that is looked at, then the settings as plain indices in the order describeKey()
        // takes them.
        int note, root, scale, layout, octave;
        const char* text;
    };

    // Scale degrees run on over the white keys, counted from middle C. In D Dorian B3 is one key
    // below the tonic and plays C4. Blues has six notes for seven keys, so B4 is already the next
    // tonic and C5 the note after it. On all keys, 78 is 18 steps above middle C: two octaves and
    // a fifth, 60 + 24 + 7 = 91, and three octaves up gives 127, the highest note. The next key
    // would be 129 and is silent.
    const Case cases[] {
        // C Minor on the white keys, as a new instance starts.
        { 60, 0, 1, 0, 0, "C4, tonic" },
        { 62, 0, 1, 0, 0, "D4" },
        { 64, 0, 1, 0, 0, "E4, plays E flat 4" },
        { 66, 0, 1, 0, 0, "F sharp 4, silent" },
        { 83, 0, 1, 0, 0, "B5, plays B flat 5" },
        { 48, 0, 1, 0, 0, "C3, tonic" },
        // D Dorian: the tonic on middle C's key.
        { 60, 2, 2, 0, 0, "C4, plays D4, tonic" },
        { 59, 2, 2, 0, 0, "B3, plays C4" },
        // F sharp Major's E sharp sounds F5 but belongs to octave 5 by its letter.
        { 71, 6, 0, 0, 0, "B4, plays E sharp 5" },
        // F Locrian's C flat sounds B4 but is written in octave 5.
        { 67, 5, 6, 0, 0, "G4, plays C flat 5" },
        { 71, 8, 7, 0, 0, "B4, plays F double sharp 4" },
        // The black keys, an octave down.
        { 61, 0, 9, 1, -1, "C sharp 4, plays C3, tonic" },
        { 63, 0, 9, 1, -1, "D sharp 4, plays D3" },
        { 60, 0, 9, 1, -1, "C4, silent" },
        // Blues: six notes shift across the white keys.
        { 72, 0, 11, 0, 0, "C5, plays E flat 5" },
        { 71, 0, 11, 0, 0, "B4, plays C5, tonic" },
        // Past either end of MIDI's range a key is silent.
        { 78, 0, 0, 2, 3, "F sharp 5, plays G9" },
        { 79, 0, 0, 2, 3, "G5, silent" },
        { 48, 7, 9, 2, -3, "C3, silent" },
        { 53, 7, 9, 2, -3, "F3, plays D-1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (
            KeyboardView::describeKey (
                c.note, c.root, tonvale::scales()[(size_t) c.scale], tonvale::layoutFromIndex (c.layout), c.octave),
            c.text)
            << c.note << " " << c.root << " " << c.scale << " " << c.layout << " " << c.octave;
}

// Waits, pumping messages, until the condition holds or a time only a hang uses up.
bool pumpUntil (const std::function<bool()>& condition)
{
    // Half a minute is far more than a release takes, so a slow machine does not fail, while a
    // lost release still ends the wait.
    const auto end = juce::Time::getMillisecondCounter() + 30000u;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        // What the condition waits for happens on the message thread, which is this one, so it has
        // to pump as well as sleep.
        pumpMessages();
        juce::Thread::sleep (5);
    }
    // Asked once more at the end, so a condition that came true during the last pause still
    // counts.
    return condition();
}

// A key played from the computer's keyboard or a screen reader: as a click,
// but the release comes by itself, and always.
TEST_F (Keyboard, APressedKeyIsReleasedByItselfBySoonerPressesAndOnClosing)
{
    view.pressKey (64);
    // The press itself needs no messages: it is logged before pressKey() returns.
    EXPECT_EQ (log.events, (std::vector<NoteLog::Event> { { true, 1, 64, 0.8f } }));
    EXPECT_TRUE (pumpUntil ([this] { return log.events.size() >= 2; }));
    // The whole log is compared, which shows that the automatic release came once and that nothing
    // followed it.
    EXPECT_EQ (log.events, (std::vector<NoteLog::Event> { { true, 1, 64, 0.8f }, { false, 1, 64, 0.0f } }));

    // A second press ends the first; the same key again plays again.
    log.events.clear();
    view.pressKey (64);
    view.pressKey (65);
    // Pressing the same key again must end its note first. Without the release in between, the
    // repeat would be a second note-on for a note that is already sounding.
    view.pressKey (65);
    EXPECT_EQ (log.events,
               (std::vector<NoteLog::Event> { { true, 1, 64, 0.8f },
                                              { false, 1, 64, 0.0f },
                                              { true, 1, 65, 0.8f },
                                              { false, 1, 65, 0.0f },
                                              { true, 1, 65, 0.8f } }));
    // Three presses need three releases, six events in all. Two came from the sooner presses, and
    // the last one comes by itself.
    EXPECT_TRUE (pumpUntil ([this] { return log.events.size() >= 6; }));
    EXPECT_EQ (log.events.back(), (NoteLog::Event { false, 1, 65, 0.0f }));

    // Keys outside the view play nothing.
    log.events.clear();
    // 47 and 84 lie directly beside the view's first and last key, 48 and 83.
    view.pressKey (47);
    view.pressKey (84);
    EXPECT_TRUE (log.events.empty());

    {
        // The view is destroyed at once, before its own release could come, so its closing must
        // send it.
        KeyboardView closing (connection);
        closing.pressKey (70);
    }
    EXPECT_EQ (log.events, (std::vector<NoteLog::Event> { { true, 1, 70, 0.8f }, { false, 1, 70, 0.0f } }));
}

struct KeyboardCase
{
    const char* what;
    // The settings are plain indices and octaves, handed to setPlain() one by one. held lists keys
    // pressed before drawing.
    int root, scale, layout, octave;
    std::vector<int> held;
    std::vector<KeyLook> keys;
};

// A white key that is silent and a black key that plays have the same colour. The label and the
// outline tell a playing black key from other dark ones.
const juce::Colour lit { 0xFFE8E8E8 }, darkWhite { 0xFF222222 }, darkBlack { 0xFF111111 }, playingBlack { 0xFF222222 };

TEST_F (Keyboard, KeysShowWhatTheyPlay)
{
    // Three octaves up, key 78 plays 127, the top of MIDI's range, so 79 and the keys after it go
    // dark. Three octaves down, the keys fall silent at the low end instead, and 53 is the first
    // listed one that plays. A held key takes the light colour even when it is silent, as 60 is
    // with the black-key layout, but it gets no label.
    const KeyboardCase cases[] {
        { "a new instance: C minor on the white keys",
          0,
          1,
          0,
          0,
          {},
          { { 48, lit, true, false },
            { 52, lit, true, false },
            { 83, lit, true, false },
            { 49, darkBlack, false, false } } },
        { "C major on the black keys",
          0,
          0,
          1,
          0,
          {},
          { { 60, darkWhite, false, false },
            { 49, playingBlack, true, true },
            { 61, playingBlack, true, true },
            { 78, playingBlack, true, true } } },
        { "C major on all keys, three octaves up",
          0,
          0,
          2,
          3,
          {},
          { { 48, lit, true, false },
            { 78, playingBlack, true, true },
            { 79, darkWhite, false, false },
            { 80, darkBlack, false, false },
            { 83, darkWhite, false, false } } },
        { "G major pentatonic on all keys, three octaves down",
          7,
          9,
          2,
          -3,
          {},
          { { 48, darkWhite, false, false },
            { 49, darkBlack, false, false },
            { 52, darkWhite, false, false },
            { 53, lit, true, false } } },
        { "held keys light up whether or not they play",
          0,
          0,
          1,
          0,
          { 49, 60 },
          { { 49, Theme::fogLight, true, false },
            { 60, Theme::fogLight, false, false },
            { 51, playingBlack, true, true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setPlain (*processor.rootParam, (float) c.root);
        setPlain (*processor.scaleParam, (float) c.scale);
        setPlain (*processor.layoutParam, (float) c.layout);
        setPlain (*processor.octaveParam, (float) c.octave);
        // The keyboard state outlives the case, so keys held by the one before are let go first.
        processor.keyboardState.reset();
        // Channel 2 shows that keys light up for other channels than the mouse's own channel 1.
        for (const int note : c.held)
            processor.keyboardState.noteOn (2, note, 1.0f);

        const auto image = render (view);
        // Height 124 is below the keys, in the strip, which shows plain background in all cases.
        EXPECT_EQ (pixel (image, 300, 124), Theme::background);

        for (const auto& k : c.keys)
        {
            SCOPED_TRACE (k.note);
            const auto key = view.getKeyBounds (k.note).toNearestInt();
            // The fill is read at height 80 on white keys and 10 on black ones. Both are above the
            // label, which starts 21 units over the key's bottom edge: at 89 and at 45.
            const auto probe = centreOf (k.note).toInt();
            EXPECT_EQ (pixel (image, probe.x, probe.y), k.fill);

            // A box 16 high that ends 5 units above the key's bottom and keeps 3 units from its
            // sides, so borders are not taken for letters.
            const juce::Rectangle<int> labelArea (key.getX() + 3, key.getBottom() - 21, key.getWidth() - 6, 16);
            // A single pixel that differs from the fill counts as a label, so a key without one
            // must be perfectly plain there.
            EXPECT_EQ (countOtherPixels (image, labelArea, k.fill) > 0, k.labelled);

            // The outline is looked for in the key's top row. On a black key without one, that row
            // has the same colour as the rest of the key.
            if (tonvale::isBlackKey (k.note))
                EXPECT_EQ (pixel (image, probe.x, 0), k.outlined ? Theme::lineStrong : k.fill);
        }
    }
}

} // namespace
