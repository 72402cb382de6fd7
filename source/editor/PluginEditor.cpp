// SPDX-License-Identifier: GPL-3.0-or-later

#include "PluginEditor.h"

#include "Painting.h"
#include "Palette.h"

#include <cmath>

namespace
{
constexpr float margin = 28.0f;
constexpr int controlsLeft = 104;
constexpr const char* webAddress = "tonvale.example";

juce::StringArray scaleLabels()
{
    juce::StringArray labels;
    for (const auto& scale : tonvale::scales())
        labels.add (scale.shortName);
    return labels;
}

juce::StringArray scaleNames()
{
    juce::StringArray names;
    for (const auto& scale : tonvale::scales())
        names.add (scale.name);
    return names;
}

const juce::StringArray rootLabels { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

juce::StringArray spokenRoots()
{
    juce::StringArray names;
    for (const auto& label : rootLabels)
        names.add (tonvale::spokenName (label.toStdString()));
    return names;
}

} // namespace

//==============================================================================
TonvaleEditor::TonvaleEditor (TonvaleProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , content (p)
{
    // Read before anything below resizes the editor and overwrites it.
    const int storedWidth = processorRef.editorWidth.load();

    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    const int width = storedWidth > 0 ? juce::jlimit (minWidth, maxWidth, storedWidth) : designWidth;
    setSize (width, heightForWidth (width));

    // The window's elements form one group; the resize corner serves the
    // mouse alone and stays out of it.
    setTitle (JucePlugin_Name);
    setFocusContainerType (FocusContainerType::focusContainer);
    if (resizableCorner != nullptr)
        resizableCorner->setAccessible (false);
}

std::unique_ptr<juce::AccessibilityHandler> TonvaleEditor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

TonvaleEditor::~TonvaleEditor()
{
    // No component may refer to the look and feel while members go.
    setLookAndFeel (nullptr);
}

int TonvaleEditor::heightForWidth (int width)
{
    // Halves go to the even neighbour: 775 wide is 638 high.
    return (int) std::nearbyint ((double) (width * designHeight) / (double) designWidth);
}

void TonvaleEditor::paint (juce::Graphics& g)
{
    // Only where the content leaves the window uncovered: the content fills
    // every pixel it touches itself, with the same colour.
    const auto covered = content.getLocalBounds().toFloat().transformedBy (content.getTransform());
    g.excludeClipRegion (largestIntegerWithin (covered));
    g.fillAll (Theme::background);
}

void TonvaleEditor::resized()
{
    // The width alone sets the scale; the content never changes size.
    const float scale = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (scale));
    content.setBounds (0, 0, designWidth, designHeight);
    // A host may size the window past its limits; it reopens within them.
    processorRef.editorWidth.store (juce::jlimit (minWidth, maxWidth, getWidth()));
}

//==============================================================================
TonvaleEditor::Content::Content (TonvaleProcessor& p)
    : processor (p)
    , rootButtons (*p.rootParam, rootLabels, 12, "Root", spokenRoots())
    , scaleButtons (*p.scaleParam, scaleLabels(), 7, "Scale", scaleNames())
    , layoutButtons (*p.layoutParam, { "WHITE", "BLACK", "ALL" }, 3, "Keys", p.layoutParam->choices)
    , octaveStepper (*p.octaveParam)
    , keyboard (p)
    , headingElement (juce::AccessibilityRole::staticText,
                      [this]
                      {
                          const auto settings = processor.getSettings();
                          const auto& scale = settings.getScale();
                          return juce::String (
                              tonvale::spokenHeading (tonvale::noteNames (settings.root, scale), scale));
                      })
    , hintElement (juce::AccessibilityRole::staticText,
                   [this]
                   {
                       const auto settings = processor.getSettings();
                       return juce::String (tonvale::spokenHint (settings.layout, settings.getScale().numNotes));
                   })
    , footerElement (juce::AccessibilityRole::staticText,
                     [] { return juce::String ("Version ") + JucePlugin_VersionString; })
    , lastAnnounced (p.getSettings())
    , vblank (this, [this] { refresh(); })
{
    addAndMakeVisible (rootButtons);
    addAndMakeVisible (scaleButtons);
    addAndMakeVisible (layoutButtons);
    addAndMakeVisible (octaveStepper);
    addAndMakeVisible (keyboard);
    // Over the texts they stand for; they paint nothing and take no clicks.
    addAndMakeVisible (headingElement);
    addAndMakeVisible (hintElement);
    addAndMakeVisible (footerElement);
}

// The content is only a frame for scaling: its elements belong to the window.
std::unique_ptr<juce::AccessibilityHandler> TonvaleEditor::Content::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

TonvaleEditor::Content::~Content() = default;

void TonvaleEditor::Content::resized()
{
    const int right = juce::roundToInt ((float) getWidth() - margin);
    const int left = (int) margin;

    rootButtons.setBounds (controlsLeft, 100, right - controlsLeft, 30);
    scaleButtons.setBounds (controlsLeft, 144, right - controlsLeft, 64);
    layoutButtons.setBounds (controlsLeft, 222, 252, 30);
    octaveStepper.setBounds (right - 96, 222, 96, 30);
    hintArea = { left, 276, right - left, 56 };
    keyboard.setBounds (left, 346, right - left, 128);

    // The heading with the notes below it, the advice at the heading's right
    // end, the version in the footer.
    headingElement.setBounds (hintArea.withTrimmedRight (hintArea.getWidth() / 2));
    hintElement.setBounds (hintArea.withTrimmedLeft (hintArea.getWidth() / 2).withHeight (30));
    footerElement.setBounds (left, getHeight() - 28, 160, 16);
}

void TonvaleEditor::Content::refresh()
{
    const auto now = processor.getSettings();
    if (now == lastShown)
        return;

    // Only what shows the settings: the buttons follow their own parameters.
    lastShown = now;
    repaint (hintArea.getIntersection (getLocalBounds()));
    keyboard.repaint();

    headingElement.notify (juce::AccessibilityEvent::titleChanged);
    hintElement.notify (juce::AccessibilityEvent::titleChanged);
    keyboard.settingsChanged();

    // A new key or scale is said at once, wherever the focus is.
    if (now.root != lastAnnounced.root || now.scale != lastAnnounced.scale)
    {
        const auto& scale = now.getScale();
        lastAnnouncement = juce::String (tonvale::spokenKey (tonvale::noteNames (now.root, scale), scale));
        juce::AccessibilityHandler::postAnnouncement (lastAnnouncement,
                                                      juce::AccessibilityHandler::AnnouncementPriority::medium);
    }
    lastAnnounced = now;
}

juce::String TonvaleEditor::Content::headingText (const std::vector<std::string>& names, const tonvale::Scale& scale)
{
    // The tonic keeps its spelling: a flat in capitals would read as a B.
    const juce::String tonic = names.empty() ? juce::String() : juce::String (names.front());
    return tonic + " " + juce::String (scale.name).toUpperCase();
}

juce::String TonvaleEditor::Content::namesText (const std::vector<std::string>& names)
{
    juce::String text;
    for (const auto& name : names)
        text << juce::String (name) << "   ";
    return text.trimEnd();
}

TonvaleEditor::Content::Lettering::Lettering (const BrandFonts& brandFonts)
    : title (brandFonts.display (38.0f))
    , signature (juce::Font (brandFonts.montserratExtraBold).withPointHeight (17.0f))
    , smallCaps (brandFonts.mono (10.0f, false, 0.12f))
    , heading (brandFonts.display (24.0f))
    , names (brandFonts.mono (14.0f, false, 0.0f))
    , footer (brandFonts.mono (9.5f, false, 0.12f))
    , titleWidth (BrandFonts::textWidth (title, "TONVALE"))
    , footerVersion ("V" + juce::String (JucePlugin_VersionString))
    , footerAddress (juce::String (webAddress).toUpperCase())
{
}

void TonvaleEditor::Content::showTextsFor (const tonvale::Settings& settings)
{
    const auto& scale = settings.getScale();
    const auto names = tonvale::noteNames (settings.root, scale);
    headingLine = headingText (names, scale);
    hintLine = juce::String (tonvale::hintText (settings.layout, scale.numNotes));
    namesLine = namesText (names);
    textsShown = settings;
}

void TonvaleEditor::Content::paint (juce::Graphics& g)
{
    const int right = juce::roundToInt ((float) getWidth() - margin);
    const int left = (int) margin;
    const auto hint = hintArea.toFloat();

    const auto settings = processor.getSettings();
    if (textsShown != settings)
        showTextsFor (settings);

    g.fillAll (Theme::background);

    // Header: title, its underline as long as its glyphs, signature, subtitle.
    g.setColour (Theme::text);
    g.setFont (lettering.title);
    g.drawSingleLineText ("TONVALE", left, 62);
    g.fillRect (margin, 70.0f, lettering.titleWidth, 4.0f);

    g.setFont (lettering.signature);
    g.drawSingleLineText ("orlentis.", right, 62, juce::Justification::right);

    g.setColour (Theme::muted);
    g.setFont (lettering.smallCaps);
    g.drawSingleLineText ("SCALE MAPPER", right, 74, juce::Justification::right);

    // Row labels, beside the rows they name.
    g.drawText ("ROOT", left, rootButtons.getY(), 70, 30, juce::Justification::centredLeft, true);
    g.drawText ("SCALE", left, scaleButtons.getY(), 70, 30, juce::Justification::centredLeft, true);
    g.drawText ("KEYS", left, layoutButtons.getY(), 70, 30, juce::Justification::centredLeft, true);
    g.drawText ("OCTAVE",
                octaveStepper.getX() - 82,
                octaveStepper.getY(),
                70,
                octaveStepper.getHeight(),
                juce::Justification::centredRight,
                true);

    // The key and scale, the advice for the chosen keys, the spelled notes.
    const juce::Rectangle<float> headingArea (hint.getX(), hint.getY(), hint.getWidth(), 30.0f);
    g.setColour (Theme::text);
    g.setFont (lettering.heading);
    g.drawText (headingLine, headingArea, juce::Justification::centredLeft, false);

    g.setColour (Theme::muted);
    g.setFont (lettering.smallCaps);
    g.drawText (hintLine, headingArea, juce::Justification::centredRight, false);

    g.setColour (Theme::textSoft);
    g.setFont (lettering.names);
    g.drawText (namesLine,
                juce::Rectangle<float> (
                    hint.getX(), hint.getY() + 32.0f, hint.getWidth(), juce::jmax (0.0f, hint.getHeight() - 32.0f)),
                juce::Justification::centredLeft,
                false);

    // Footer.
    g.setColour (Theme::dim);
    g.setFont (lettering.footer);
    const int footerBaseline = juce::roundToInt ((float) getHeight() - 16.0f);
    g.drawSingleLineText (lettering.footerVersion, left, footerBaseline);
    g.drawSingleLineText (lettering.footerAddress, right, footerBaseline, juce::Justification::right);
}
