// SPDX-License-Identifier: GPL-3.0-or-later

#include "EditorContent.h"

#include "CustomScaleChanges.h"
#include "Painting.h"
#include "Palette.h"
#include "Parameters.h"

namespace
{
// Kept as a float because paint passes it to fillRect; resized and paint also turn it into the
// same whole left and right edges, 28 and 592 in the 620 wide design. The two must agree, or
// painted texts no longer line up with the controls.
constexpr float margin = 28.0f;
// Row labels are painted 70 wide from the left margin, 28 to 98, so the controls start 6 clear of
// them.
constexpr int controlsLeft = 104;
// The floor for showTextsFor's shrinking: a heading that would need a smaller size than this is
// drawn at this size.
constexpr float smallestHeading = 15.0f;
constexpr const char* makeCustomLabel = "MAKE CUSTOM";
constexpr const char* customOnLabel = "CUSTOM ON";
constexpr const char* webAddress = "tonvale.example";

// The key and scale as a screen reader says them: "D Dorian", "D Custom".
juce::String spokenKeyOf (const tonvale::Settings& settings)
{
    // refresh compares two of these texts to decide whether the key changed, so settings that
    // differ but read the same count as the same key.
    const auto scale = settings.getScale();
    return juce::String (tonvale::spokenKey (tonvale::noteNames (settings.root, scale), scale));
}

// The position in scales() becomes the button's index, and that index is the value sent for
// Setting::scale, so nothing may be skipped or sorted here.
juce::StringArray scaleLabels()
{
    juce::StringArray labels;
    for (const auto& scale : tonvale::scales())
        labels.add (scale.shortName);
    return labels;
}

// Walks scales() in the same order as scaleLabels, so that spoken name i belongs to label i.
juce::StringArray scaleNames()
{
    juce::StringArray names;
    for (const auto& scale : tonvale::scales())
        names.add (scale.name);
    return names;
}

// Button i sets root value i, so the labels keep the order of rootNames.
juce::StringArray rootLabels()
{
    juce::StringArray labels;
    for (const auto* name : tonvale::rootNames)
        labels.add (name);
    return labels;
}

// Must run parallel to rootLabels: the same roots in the same order, put into words for a screen
// reader.
juce::StringArray spokenRoots()
{
    juce::StringArray names;
    for (const auto* name : tonvale::rootNames)
        names.add (tonvale::spokenName (name));
    return names;
}

// A zone covers two octaves and is named by the lower one: zone 1 gives "C1 to B2".
juce::String spokenZone (int zone) { return "C" + juce::String (zone) + " to B" + juce::String (zone + 1); }

// These stand behind the buttons WHITE, BLACK and ALL, which are written out in the constructor,
// so layoutNames must keep that order. refresh also looks up its announcement there by the
// layout's value.
juce::StringArray spokenLayouts()
{
    juce::StringArray names;
    for (const auto* name : tonvale::layoutNames)
        names.add (name);
    return names;
}

} // namespace

// Members are made in the order the header declares them, not in the order of this list. The fonts
// and lettering come before the controls, and vblank comes last, so its callback cannot call
// refresh before everything that refresh touches exists.
EditorContent::EditorContent (tonvale::EditorConnection& connectionIn)
    : connection (connectionIn)
    , rootButtons (connectionIn, tonvale::Setting::root, rootLabels(), 12, "Root", spokenRoots())
    , scaleButtons (connectionIn, tonvale::Setting::scale, scaleLabels(), 7, "Scale", scaleNames())
    , customSwitch (makeCustomLabel,
                    "Custom scale",
                    "Plays a custom scale, starting from the notes that play; off, the Scale row plays again")
    , libraryChooser (connectionIn)
    , noteToggles (connectionIn)
    , layoutButtons (connectionIn, tonvale::Setting::layout, { "WHITE", "BLACK", "ALL" }, 3, "Keys", spokenLayouts())
    , octaveStepper (connectionIn)
    , switchesSwitch ("SWITCH KEYS",
                      "Switch keys",
                      "The switch zone's keys change root, scale, octave and keys instead of sounding")
    , zoneStepper (connectionIn,
                   { tonvale::Setting::zone,
                     "Switch zone",
                     "Switch zone down",
                     "Switch zone up",
                     EditorContent::zoneText,
                     spokenZone })
    , programsSwitch ("PROGRAM CHANGE", "Program change", "Program changes 0 to 49 choose a named scale")
    , keyboard (connectionIn)
    , headingElement (juce::AccessibilityRole::staticText,
                      [this]
                      {
                          // Asks the connection instead of reusing headingLine, which is only
                          // remade when paint runs and may lag behind the settings. The settings
                          // are held in a local so that the scale reference taken from them stays
                          // valid.
                          const auto settings = connection.getSettings();
                          const auto& scale = settings.getScale();
                          return juce::String (
                              tonvale::spokenHeading (tonvale::noteNames (settings.root, scale), scale));
                      })
    , hintElement (juce::AccessibilityRole::staticText,
                   [this]
                   {
                       const auto settings = connection.getSettings();
                       return juce::String (tonvale::spokenHint (settings.layout, settings.getScale().numNotes));
                   })
    , footerElement (juce::AccessibilityRole::staticText,
                     [] { return juce::String ("Version ") + TONVALE_VERSION_STRING; })
    , legendElement (juce::AccessibilityRole::staticText,
                     [this] { return spokenLegend (connection.getSettings().zone); })
    , lastAnnounced (connectionIn.getSettings())
    , vblank (this, [this] { refresh(); })
{
    // The controls were made showing these; the first change from them must show.
    lastShown = connection.getSettings();
    scaleButtons.setGivesWayToCustomScale (true);
    // The click handlers only write to the connection. The switches light up when refresh reads
    // the new settings back, so a click and a change from the host are shown by the same path.
    customSwitch.onClick = [this] { toggleCustom(); };
    // Needed once here: lastShown already equals the settings, so refresh would return early and a
    // window opened with the custom scale on would keep the label MAKE CUSTOM.
    showCustom (lastShown);
    switchesSwitch.onClick = [this] { toggle (tonvale::Setting::switches); };
    programsSwitch.onClick = [this] { toggle (tonvale::Setting::programs); };
    showSwitches (lastShown);

    addAndMakeVisible (rootButtons);
    addAndMakeVisible (scaleButtons);
    addAndMakeVisible (customSwitch);
    addAndMakeVisible (libraryChooser);
    addAndMakeVisible (noteToggles);
    addAndMakeVisible (layoutButtons);
    addAndMakeVisible (octaveStepper);
    addAndMakeVisible (switchesSwitch);
    addAndMakeVisible (zoneStepper);
    addAndMakeVisible (programsSwitch);
    addAndMakeVisible (keyboard);
    // Over the texts they stand for; they paint nothing and take no clicks.
    addAndMakeVisible (headingElement);
    addAndMakeVisible (hintElement);
    addAndMakeVisible (footerElement);
    // Added without being made visible, since no legend is painted for it to stand for while the
    // switch keys are off.
    addChildComponent (legendElement);
    legendElement.setVisible (lastShown.switches);
}

// The content only holds the elements: they belong to the window.
std::unique_ptr<juce::AccessibilityHandler> EditorContent::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

// Members go in reverse order, so vblank is detached first and no refresh can reach a control that
// is already gone.
EditorContent::~EditorContent() = default;

void EditorContent::toggleCustom()
{
    // On, from the notes that play; off, back to the Scale row's choice.
    const auto now = connection.getSettings();
    // Without a scale index only custom is cleared and the stored scale stays as it was. The other
    // way, playCustomSet sends just the notes that differ from the stored custom set, then custom
    // = 1.
    if (now.custom)
        tonvale::playNamedScale (connection, std::nullopt);
    else
        tonvale::playCustomSet (connection, now.getPitchSet());
    // Shows the result at once instead of at the next display refresh. That later call then finds
    // nothing changed and returns, unless the settings have moved again.
    refresh();
}

void EditorContent::showCustom (const tonvale::Settings& settings)
{
    // The button's own state is the record of what was last shown. Without this return, a change
    // of root, say, would send assistive technology a value change for a switch that did not move.
    if (customSwitch.getToggleState() == settings.custom)
        return;

    // With a notification, JUCE would treat this as a click and run onClick: toggleCustom would
    // then reverse the very change being shown.
    customSwitch.setToggleState (settings.custom, juce::dontSendNotification);
    customSwitch.setButtonText (settings.custom ? customOnLabel : makeCustomLabel);
    // The handler is null while the switch is not in a window, as when the constructor makes the
    // first call.
    if (auto* handler = customSwitch.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void EditorContent::toggle (tonvale::Setting setting)
{
    // Starts from the connection's value, not from the button's light, which may be a refresh
    // behind. Zero becomes 1 and anything else becomes 0.
    const int now = tonvale::valueOf (connection.getSettings(), setting);
    connection.beginChange (setting);
    connection.setValue (setting, now != 0 ? 0 : 1);
    connection.endChange (setting);
    refresh();
}

// Called by the constructor and by refresh. Each part compares with what it already shows, so
// calling it again with the same settings changes neither the switches nor the legend.
void EditorContent::showSwitches (const tonvale::Settings& settings)
{
    const auto show = [] (SwitchButton& button, bool on)
    {
        if (button.getToggleState() == on)
            return;
        button.setToggleState (on, juce::dontSendNotification);
        if (auto* handler = button.getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    };
    show (switchesSwitch, settings.switches);
    show (programsSwitch, settings.programs);
    zoneStepper.show (settings);

    // An empty line means that the switch keys are off. One comparison thus covers both turning
    // them on or off and moving the zone, while a change of octave, for example, leaves the text
    // equal and repaints nothing here.
    const auto legend = settings.switches ? legendText (settings.zone) : juce::String();
    if (legend != legendLine)
    {
        legendLine = legend;
        legendElement.setVisible (settings.switches);
        legendElement.notify (juce::AccessibilityEvent::titleChanged);
        repaint (legendArea);
    }
}

juce::String EditorContent::zoneText (int zone)
{
    // The dash is not ASCII, so its bytes have to go through fromUTF8; juce::String's plain
    // constructor expects ASCII text.
    return "C" + juce::String (zone) + juce::String::fromUTF8 ("\xe2\x80\x93") + "B" + juce::String (zone + 1);
}

// The lower octave of the zone sets the root and the upper one holds the commands. Zone 1 gives
// "C1–B1 ROOT  C2 PREV  D2 NEXT  E2 OCT−  F2 OCT+  G2 KEYS  A2 CUSTOM". The result must never be
// empty, because showSwitches and paint take an empty line as off.
juce::String EditorContent::legendText (int zone)
{
    const auto first = juce::String (zone);
    const auto second = juce::String (zone + 1);
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    return "C" + first + juce::String::fromUTF8 ("\xe2\x80\x93") + "B" + first + " ROOT  C" + second + " PREV  D"
           + second + " NEXT  E" + second + " OCT" + minus + "  F" + second + " OCT+  G" + second + " KEYS  A" + second
           + " CUSTOM";
}

// Names the same keys in the same order as legendText, in words; a change to one belongs in the
// other too.
juce::String EditorContent::spokenLegend (int zone)
{
    const auto first = juce::String (zone);
    const auto second = juce::String (zone + 1);
    return "Switch zone: C" + first + " to B" + first + " set the root; C" + second + " previous scale; D" + second
           + " next scale; E" + second + " octave down; F" + second + " octave up; G" + second + " keys; A" + second
           + " custom scale";
}

void EditorContent::resized()
{
    // All positions are in design units, as EditorView scales by a transform and leaves the bounds
    // alone. At a width of 620 the edges are 28 and 592, which gives the rows 488 from
    // controlsLeft. Each row starts 14 below the end of the one before: 100 + 30 + 14 = 144, 144 +
    // 64 + 14 = 222.
    const int right = juce::roundToInt ((float) getWidth() - margin);
    const int left = (int) margin;

    rootButtons.setBounds (controlsLeft, 100, right - controlsLeft, 30);
    scaleButtons.setBounds (controlsLeft, 144, right - controlsLeft, 64);
    // The switch as wide as two of the scale buttons above it.
    const int switchWidth = juce::roundToInt ((float) (right - controlsLeft - 6 * 4) / 7.0f * 2.0f + 4.0f);
    // With 488 to share, seven columns and six gaps of 4 make a column 464 / 7 = 66.29 wide, and
    // two columns with the gap between them 136.57, rounded to 137. The chooser then runs from 245
    // to 592 and takes up the rounding, so the row still ends at the right edge.
    customSwitch.setBounds (controlsLeft, 222, switchWidth, 30);
    libraryChooser.setBounds (controlsLeft + switchWidth + 4, 222, right - controlsLeft - switchWidth - 4, 30);
    noteToggles.setBounds (controlsLeft, 266, right - controlsLeft, 30);
    layoutButtons.setBounds (controlsLeft, 310, 252, 30);
    octaveStepper.setBounds (right - 96, 310, 96, 30);
    switchesSwitch.setBounds (controlsLeft, 354, switchWidth, 30);
    zoneStepper.setBounds (controlsLeft + switchWidth + 8, 354, 150, 30);
    // The 166 is the stepper's 150 with a gap of 8 on either side. At the design width the stepper
    // covers 249 to 399 and this switch 407 to 592.
    programsSwitch.setBounds (controlsLeft + switchWidth + 166, 354, right - controlsLeft - switchWidth - 166, 30);
    hintArea = { left, 398, right - left, 56 };
    legendArea = { left, 456, right - left, 14 };
    legendElement.setBounds (legendArea);
    keyboard.setBounds (left, 474, right - left, 128);

    // The heading with the notes below it, the advice at the heading's right
    // end, the version in the footer.
    headingElement.setBounds (hintArea.withTrimmedRight (hintArea.getWidth() / 2));
    // The height of 30 matches the strip in which paint draws the heading and the advice; the
    // notes below it belong to headingElement alone.
    hintElement.setBounds (hintArea.withTrimmedLeft (hintArea.getWidth() / 2).withHeight (30));
    footerElement.setBounds (left, getHeight() - 28, 160, 16);
    // The heading's size depends on the room it has.
    textsShown.reset();
}

void EditorContent::refresh()
{
    // One copy serves the whole pass, so every control and the announcement describe the same
    // moment even if the settings move on meanwhile. The cheap comparison below matters because
    // this runs at every display refresh.
    const auto now = connection.getSettings();
    if (now == lastShown)
        return;

    // Only what shows the settings: each control repaints what it changes.
    lastShown = now;
    rootButtons.show (now);
    scaleButtons.show (now);
    showCustom (now);
    libraryChooser.show (now);
    noteToggles.show (now);
    layoutButtons.show (now);
    octaveStepper.show (now);
    showSwitches (now);
    // The texts are not remade here: paint does that when it finds that textsShown differs from
    // the settings.
    repaint (hintArea.getIntersection (getLocalBounds()));
    keyboard.repaint();

    headingElement.notify (juce::AccessibilityEvent::titleChanged);
    hintElement.notify (juce::AccessibilityEvent::titleChanged);
    keyboard.settingsChanged();

    // A new key or scale is said at once, wherever the focus is: a custom
    // set that takes or loses a name too, but not a note of an unnamed one.
    // The keys and the octave are said too, as a switch key may change them
    // with no control in sight: "C Blues, All keys, Octave plus 3".
    juce::StringArray said;
    if (const auto key = spokenKeyOf (now); key != spokenKeyOf (lastAnnounced))
        said.add (key);
    if (now.layout != lastAnnounced.layout)
        said.add (tonvale::layoutNames[(size_t) now.layout]);
    if (now.octave != lastAnnounced.octave)
        said.add ("Octave " + OctaveStepper::spokenValue (now.octave));
    // A change of zone, switch keys or program changes gets this far with nothing to say. Several
    // changes at once are joined, so that they go out as one announcement instead of one for each.
    if (! said.isEmpty())
    {
        lastAnnouncement = said.joinIntoString (", ");
        juce::AccessibilityHandler::postAnnouncement (lastAnnouncement,
                                                      juce::AccessibilityHandler::AnnouncementPriority::medium);
    }
    // Stored even when nothing was said, so that the next comparison starts from here. lastShown
    // could not serve for this, as it was overwritten before the comparisons.
    lastAnnounced = now;
}

juce::String EditorContent::headingText (const std::vector<std::string>& names, const tonvale::Scale& scale)
{
    // The tonic keeps its spelling: a flat in capitals would read as a B.
    const juce::String tonic = names.empty() ? juce::String() : juce::String (names.front());
    // Only the scale's name is put in capitals: "Db" and "Major" give "Db MAJOR".
    return tonic + " " + juce::String (scale.name).toUpperCase();
}

juce::String EditorContent::namesText (const std::vector<std::string>& names)
{
    juce::String text;
    for (const auto& name : names)
        text << juce::String (name) << "   ";
    // Drops the spaces added after the last name; with no names the text is simply empty.
    return text.trimEnd();
}

// titleWidth is measured from title, so the header must go on declaring the fonts before it.
// Measuring once here saves paint from doing it for the underline each time.
EditorContent::Lettering::Lettering (const BrandFonts& brandFonts)
    : title (brandFonts.display (38.0f))
    , signature (juce::Font (brandFonts.montserratExtraBold).withPointHeight (17.0f))
    , smallCaps (brandFonts.mono (10.0f, false, 0.12f))
    , heading (brandFonts.display (24.0f))
    , names (brandFonts.mono (14.0f, false, 0.0f))
    , footer (brandFonts.mono (9.5f, false, 0.12f))
    , legend (brandFonts.mono (9.5f, false, 0.04f))
    , titleWidth (BrandFonts::textWidth (title, "TONVALE"))
    , footerVersion ("V" + juce::String (TONVALE_VERSION_STRING))
    , footerAddress (juce::String (webAddress).toUpperCase())
{
}

void EditorContent::showTextsFor (const tonvale::Settings& settings)
{
    const auto scale = settings.getScale();
    const auto names = tonvale::noteNames (settings.root, scale);
    headingLine = headingText (names, scale);
    hintLine = juce::String (tonvale::hintText (settings.layout, scale.numNotes));
    namesLine = namesText (names);
    // Remembers what the lines were made for. paint calls this again only when the settings differ
    // or when resized has cleared the record.
    textsShown = settings;

    // A long name shrinks to end before the advice begins.
    const float available = (float) hintArea.getWidth() - BrandFonts::textWidth (lettering.smallCaps, hintLine) - 16.0f;
    // Measured at the full size of 24. If the advice is 200 wide, 564 - 200 - 16 leaves 348: a
    // heading of 464 shrinks to 24 * 348 / 464 = 18, while one of 696 would need 12 and is held at
    // 15. The test for a width above zero guards the division.
    const float width = BrandFonts::textWidth (lettering.heading, headingLine);
    headingFont = lettering.heading;
    if (width > available && width > 0.0f)
        headingFont = fonts->display (juce::jmax (smallestHeading, 24.0f * available / width));
}

void EditorContent::paint (juce::Graphics& g)
{
    const int right = juce::roundToInt ((float) getWidth() - margin);
    const int left = (int) margin;
    const auto hint = hintArea.toFloat();

    // Read afresh because a repaint can come from outside refresh, and the first one comes before
    // any text was made. An empty textsShown differs from every value, so that case needs no test
    // of its own.
    const auto settings = connection.getSettings();
    if (textsShown != settings)
        showTextsFor (settings);

    // Has to cover the whole area: EditorView leaves out what the content covers when it paints
    // the background.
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
    g.drawText ("CUSTOM", left, customSwitch.getY(), 70, 30, juce::Justification::centredLeft, true);
    g.drawText ("NOTES", left, noteToggles.getY(), 70, 30, juce::Justification::centredLeft, true);
    g.drawText ("KEYS", left, layoutButtons.getY(), 70, 30, juce::Justification::centredLeft, true);
    g.drawText ("SWITCH", left, switchesSwitch.getY(), 70, 30, juce::Justification::centredLeft, true);
    // Unlike the other labels this one stands in the middle of its row, so it is placed from the
    // stepper: right-aligned, it ends 12 before it.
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
    g.setFont (headingFont);
    // Drawn without an ellipsis, since showTextsFor has already chosen a font size for the room
    // beside the advice.
    g.drawText (headingLine, headingArea, juce::Justification::centredLeft, false);

    g.setColour (Theme::muted);
    g.setFont (lettering.smallCaps);
    g.drawText (hintLine, headingArea, juce::Justification::centredRight, false);

    g.setColour (Theme::textSoft);
    g.setFont (lettering.names);
    // The notes get what is left under the heading, 56 - 32 = 24 high. The jmax keeps the height
    // from going negative if the area has not been laid out.
    g.drawText (namesLine,
                juce::Rectangle<float> (
                    hint.getX(), hint.getY() + 32.0f, hint.getWidth(), juce::jmax (0.0f, hint.getHeight() - 32.0f)),
                juce::Justification::centredLeft,
                false);

    // What the switch zone's keys do, while they do.
    if (legendLine.isNotEmpty())
    {
        g.setColour (Theme::muted);
        g.setFont (lettering.legend);
        g.drawText (legendLine, legendArea.toFloat(), juce::Justification::centredLeft, false);
    }

    // Footer.
    g.setColour (Theme::dim);
    g.setFont (lettering.footer);
    // At the design height of 648 the baseline is 632, inside the strip from 620 to 636 that
    // resized gives footerElement.
    const int footerBaseline = juce::roundToInt ((float) getHeight() - 16.0f);
    g.drawSingleLineText (lettering.footerVersion, left, footerBaseline);
    g.drawSingleLineText (lettering.footerAddress, right, footerBaseline, juce::Justification::right);
}
