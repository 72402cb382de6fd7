// SPDX-License-Identifier: GPL-3.0-or-later

#include "KeyboardView.h"

#include "KeyboardFocus.h"
#include "MusicModel.h"
#include "Palette.h"
#include "Parameters.h"
#include "SwitchKeys.h"

#include <utility>

namespace
{
// Draws a three-octave piano and turns the mouse, the computer keyboard and screen reader presses
// into note-ons and note-offs on the connection. Two notes are tracked apart: mouseNote lasts
// while the button is down over a key, pressedKey until a timer or the next press ends it. Which
// keys light up is taken from neither, but read back from the connection once per display refresh.
// Painting and spoken text both ask for the current settings, and both let a switch key take
// precedence over the note it would play.
constexpr int numWhiteKeys = 21;
constexpr float labelStrip = 18.0f;
constexpr float corner = 3.0f;

// The key fills that are not colours of the palette.
const juce::Colour playingWhiteKey { 0xFFE8E8E8 };
// A white key that plays nothing, and a black key that plays.
const juce::Colour darkKey { 0xFF222222 };
const juce::Colour silentBlackKey { 0xFF111111 };

juce::Colour keyFill (bool black, bool plays, bool held)
{
    if (held)
        return Theme::fogLight;
    if (black)
        return plays ? darkKey : silentBlackKey;
    return plays ? playingWhiteKey : darkKey;
}
} // namespace

KeyboardView::KeyboardView (tonvale::EditorConnection& connectionIn)
    : connection (connectionIn)
    , labelFonts { { { fonts->mono (10.5f, false, 0.0f), fonts->mono (10.5f, true, 0.0f) },
                     { fonts->mono (9.0f, false, 0.0f), fonts->mono (9.0f, true, 0.0f) } } }
    , octaveLabelFont (fonts->mono (9.0f, false, 0.08f))
    , vblank (this, [this] { refreshHeldKeys(); })
{
    setOpaque (true);
    setTitle ("Keyboard");
    setFocusContainerType (FocusContainerType::focusContainer);

    // getKeyElement finds a key by its distance from lowestNote, so the elements must be added in
    // ascending order without a gap.
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        auto* key = keys.add (std::make_unique<AccessibleElement> (juce::AccessibilityRole::button,
                                                                   [this, note] { return describeKey (note); }));
        key->setActions (juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                 [this, note] { pressKey (note); }));
        key->setValue (
            AccessibleElement::textValue ([this, note] { return juce::String (isHeld (note) ? "held" : ""); }));
        // Chromatic order, whatever the geometry.
        key->setExplicitFocusOrder (note - lowestNote + 1);
        // One element at a time accepts the focus, which makes the 36 keys a single Tab stop;
        // moveFocusKey hands this on.
        key->setWantsKeyboardFocus (note == focusKey);
        key->onFocusChange = [this] { repaint(); };
        addAndMakeVisible (key);
    }

    releaseTimer.onTime = [this] { releasePressedKey(); };
}

KeyboardView::~KeyboardView()
{
    // A note still held by the mouse ends even when the window closes mid-drag.
    setMouseNote (-1);
    // A short press that is still sounding loses its timer with the view, so its note-off is sent
    // here.
    releasePressedKey();
}

std::unique_ptr<juce::AccessibilityHandler> KeyboardView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

// The width is shared by 21 equal slots. With w = 20, a black key starts 13.8 into the slot of the
// white key below it, is 12.4 wide and ends at 26.2, so its middle lies at 20, on the border of
// the two white keys.
juce::Rectangle<float> KeyboardView::getKeyBounds (int note) const
{
    const float w = (float) getWidth() / (float) numWhiteKeys;
    const float h = juce::jmax (0.0f, (float) getHeight() - labelStrip);
    // Works because lowestNote is a C: note 60 is 12 above it, so floorDiv gives 1 and its octave
    // starts at slot 7, the eighth white key.
    const int slot = 7 * tonvale::floorDiv (note - lowestNote, 12) + tonvale::whiteKeyAtOrBelow (note);

    if (! tonvale::isBlackKey (note))
        return { (float) slot * w, 0.0f, w, h };

    // Centred on the right edge of the white key below.
    return { (float) slot * w + w - 0.31f * w, 0.0f, 0.62f * w, 0.6f * h };
}

int KeyboardView::noteAt (juce::Point<float> position) const
{
    // Black keys are tried first because they overlap the upper part of the white ones. A position
    // in the label strip or outside the view is in no key.
    for (const bool black : { true, false })
        for (int note = lowestNote; note <= highestNote; ++note)
            if (tonvale::isBlackKey (note) == black && getKeyBounds (note).contains (position))
                return note;
    return -1;
}

void KeyboardView::setMouseNote (int note)
{
    // Dragging within one key calls this again and again, and must not strike the note anew.
    if (note == mouseNote)
        return;

    if (mouseNote >= 0)
        connection.releaseKey (mouseNote);

    mouseNote = note;

    if (note >= 0)
        connection.pressKey (note, 0.8f);
}

void KeyboardView::pressKey (int note)
{
    if (note < lowestNote || note > highestNote)
        return;

    // Comes before the new note-on: when the same key is pressed twice within 400 ms, a release
    // sent afterwards would end the second note. It also stops the old timer, so the new note gets
    // its full time.
    releasePressedKey();
    pressedKey = note;
    connection.pressKey (note, 0.8f);
    releaseTimer.startTimer (pressMilliseconds);
}

void KeyboardView::releasePressedKey()
{
    releaseTimer.stopTimer();
    // pressedKey is cleared as its value is taken, so calling this again, from the timer, a new
    // press or the destructor, sends no second note-off.
    if (pressedKey >= 0)
        connection.releaseKey (std::exchange (pressedKey, -1));
}

bool KeyboardView::isHeld (int note) const { return connection.isKeyHeld (note); }

void KeyboardView::moveFocusKey (int note, bool marked)
{
    // Arrow keys can ask for notes past the ends: Up from 83 asks for 95 and stays on 83, Down
    // from 50 asks for 38 and lands on 48.
    note = juce::jlimit ((int) lowestNote, (int) highestNote, note);
    auto& from = getKeyElement (focusKey);
    auto& to = getKeyElement (note);
    const bool hadFocus = from.hasKeyboardFocus (false);

    focusKey = note;
    // Off before on: when the note doesn't change, both are the same element, and the reverse
    // order would leave the keyboard without a Tab stop.
    from.setWantsKeyboardFocus (false);
    to.setWantsKeyboardFocus (true);
    to.setFocusMarked (marked);
    if (hadFocus && to.isShowing())
        to.grabKeyboardFocus();
    repaint();
}

bool KeyboardView::keyPressed (const juce::KeyPress& key)
{
    if (isHostShortcut (key))
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
    {
        getKeyElement (focusKey).setFocusMarked (true);
        pressKey (focusKey);
        return true;
    }

    int target = focusKey;
    if (code == juce::KeyPress::leftKey)
        target = focusKey - 1;
    else if (code == juce::KeyPress::rightKey)
        target = focusKey + 1;
    else if (code == juce::KeyPress::downKey)
        target = focusKey - 12;
    else if (code == juce::KeyPress::upKey)
        target = focusKey + 12;
    else if (code == juce::KeyPress::homeKey)
        target = lowestNote;
    else if (code == juce::KeyPress::endKey)
        target = highestNote;
    else
        return false;

    moveFocusKey (target, true);
    return true;
}

void KeyboardView::mouseDown (const juce::MouseEvent& e)
{
    const int note = noteAt (e.position);
    // The keyboard's stop moves to the clicked key, unmarked.
    if (note >= 0)
        moveFocusKey (note, false);
    else
        getKeyElement (focusKey).setFocusMarked (false);
    setMouseNote (note);
}

void KeyboardView::mouseDrag (const juce::MouseEvent& e) { setMouseNote (noteAt (e.position)); }

void KeyboardView::mouseUp (const juce::MouseEvent&) { setMouseNote (-1); }

void KeyboardView::refreshHeldKeys()
{
    // Compares each key with what the last refresh saw, so a still keyboard costs no repaint, and
    // several changes in one refresh cost one.
    bool changed = false;
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const bool on = isHeld (note);
        if (on != lastOn[(size_t) note])
        {
            changed = true;
            getKeyElement (note).notify (juce::AccessibilityEvent::valueChanged);
        }
        lastOn[(size_t) note] = on;
    }

    if (changed)
        repaint();
}

void KeyboardView::settingsChanged()
{
    // Notifies for the keys whose text differs from the one remembered, so keys that a new setting
    // leaves alone stay quiet. lastTitles starts empty, so the first call notifies for every key.
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        auto title = describeKey (note);
        auto& last = lastTitles[(size_t) (note - lowestNote)];
        if (title != last)
        {
            last = std::move (title);
            getKeyElement (note).notify (juce::AccessibilityEvent::titleChanged);
        }
    }
}

juce::String
KeyboardView::describeKey (int note, int root, const tonvale::Scale& scale, tonvale::Layout layout, int octave)
{
    const juce::String keyName (
        tonvale::spokenName (tonvale::pitchName (note, false), tonvale::floorDiv (note, 12) - 1));
    const auto played = tonvale::playKey (note, root, scale, layout, octave);
    const auto names = tonvale::noteNames (root, scale);
    // A degree without a name is treated as silent, which keeps the index below within the names.
    if (! played.has_value() || (size_t) played->degree >= names.size())
        return keyName + ", silent";

    const auto& spelled = names[(size_t) played->degree];
    const juce::String playedName (tonvale::spokenName (spelled, tonvale::spelledOctave (played->note, spelled)));

    // A key that plays itself says only its name.
    auto text = keyName;
    // A different spelling counts as well as a different note: the F sharp 4 key that plays its
    // own pitch as G flat says "F sharp 4, plays G flat 4".
    if (played->note != note || playedName != keyName)
        text << ", plays " << playedName;
    if (played->degree == 0)
        text << ", tonic";
    return text;
}

juce::String KeyboardView::describeKey (int note) const
{
    const auto settings = connection.getSettings();
    // The zone is asked first, as paint does, so the spoken text and the drawn label agree on
    // which keys are switches.
    if (const auto meaning = switchMeaning (note, settings); meaning.isNotEmpty())
        return juce::String (tonvale::spokenName (tonvale::pitchName (note, false), tonvale::floorDiv (note, 12) - 1))
               + ", switch: " + meaning;
    return describeKey (note, settings.root, settings.getScale(), settings.layout, settings.octave);
}

namespace
{
// The key's place in the switch zone, while Switch keys is on.
std::optional<int> placeInZone (int note, const tonvale::Settings& settings)
{
    const int place = note - tonvale::zoneLowestKey (settings.zone);
    if (! settings.switches || place < 0 || place >= tonvale::zoneSize)
        return std::nullopt;
    return place;
}
} // namespace

namespace
{
// A switch key's label on the keyboard and what a screen reader says it
// switches, by kind, in the order of tonvale::SwitchKey; the root keys take
// their root's name instead.
struct SwitchKeyText
{
    const char* label;
    const char* meaning;
};

// Indexed by the enum's value without a range check, so the rows must keep its order and a new
// kind needs a row. The last label is a space, not empty, because paint and paintOverChildren take
// an empty label to mean a key that isn't a switch.
constexpr SwitchKeyText switchKeyTexts[] {
    { "", "" },           { "<", "previous scale" }, { ">", "next scale" },   { "\xe2\x88\x92", "octave down" },
    { "+", "octave up" }, { "K", "keys" },           { "*", "custom scale" }, { " ", "nothing" },
};
} // namespace

juce::String KeyboardView::switchLabel (int note, const tonvale::Settings& settings)
{
    const auto place = placeInZone (note, settings);
    if (! place.has_value())
        return {};
    const auto kind = tonvale::switchKeyAt (*place);
    // The place doubles as the index of the root, so the root keys have to be the first places of
    // the zone, in the order of rootNames.
    if (kind == tonvale::SwitchKey::root)
        return tonvale::rootNames[(size_t) *place];
    return juce::String::fromUTF8 (switchKeyTexts[(size_t) kind].label);
}

juce::String KeyboardView::switchMeaning (int note, const tonvale::Settings& settings)
{
    const auto place = placeInZone (note, settings);
    if (! place.has_value())
        return {};
    const auto kind = tonvale::switchKeyAt (*place);
    if (kind == tonvale::SwitchKey::root)
        return "root " + juce::String (tonvale::spokenName (tonvale::rootNames[(size_t) *place]));
    return switchKeyTexts[(size_t) kind].meaning;
}

void KeyboardView::resized()
{
    for (int note = lowestNote; note <= highestNote; ++note)
        getKeyElement (note).setBounds (getKeyBounds (note).getSmallestIntegerContainer());
}

juce::Rectangle<float> KeyboardView::getKeyShape (int note) const
{
    // One unit off each side leaves two between neighbours. Clicks use getKeyBounds, so the gap
    // still belongs to a key.
    const auto key = getKeyBounds (note);
    if (tonvale::isBlackKey (note))
        return key;
    // A gap between neighbouring white keys.
    return { key.getX() + 1.0f, key.getY(), juce::jmax (0.0f, key.getWidth() - 2.0f), key.getHeight() };
}

void KeyboardView::paint (juce::Graphics& g)
{
    {
        // Not where the white keys' fills cover every pixel, opaque: between
        // their straight sides.
        const juce::Graphics::ScopedSaveState state (g);
        // The view is opaque, so every pixel must be drawn. The top and bottom 3 units of each
        // white key stay in the fill, as the background shows at the rounded corners. The saved
        // state restores the clip when the block ends; without that the keys' own fills would be
        // clipped away.
        for (int note = lowestNote; note <= highestNote; ++note)
            if (! tonvale::isBlackKey (note))
                g.excludeClipRegion (largestIntegerWithin (getKeyShape (note).reduced (0.0f, corner)));
        g.fillAll (Theme::background);
    }

    const auto settings = connection.getSettings();
    if (settings.root != labelledRoot || settings.getPitchSet() != labelledSet)
        labelDegreesFor (settings);

    // The black keys lie over the white ones; the switch zone's keys are
    // marked as switches.
    for (const bool black : { false, true })
        for (int note = lowestNote; note <= highestNote; ++note)
            if (tonvale::isBlackKey (note) == black)
            {
                if (const auto label = switchLabel (note, settings); label.isNotEmpty())
                    paintSwitchKey (g, note, label);
                else
                    paintKey (g, note, tonvale::playKey (note, settings));
            }

    paintOctaveLabels (g);
}

void KeyboardView::labelDegreesFor (const tonvale::Settings& settings)
{
    degreeLabels.clear();
    for (const auto& name : tonvale::noteNames (settings.root, settings.getScale()))
        degreeLabels.emplace_back (name);
    labelledRoot = settings.root;
    labelledSet = settings.getPitchSet();
}

void KeyboardView::paintKey (juce::Graphics& g, int note, std::optional<tonvale::PlayedNote> played)
{
    const bool black = tonvale::isBlackKey (note);
    const bool held = isHeld (note);
    const auto shape = getKeyShape (note);

    if (black)
    {
        // A gap cut into the white keys around every black key.
        g.setColour (Theme::background);
        // The 1.5 is repeated in paintOverChildren, which keeps the focus ring out of this gap;
        // change both together.
        blackKeyGaps[(size_t) (note - lowestNote)].draw (g, shape.expanded (1.5f), corner);
    }

    g.setColour (keyFill (black, played.has_value(), held));
    keyFills[(size_t) (note - lowestNote)].draw (g, shape, corner);

    if (black && played.has_value() && ! held)
    {
        g.setColour (Theme::lineStrong);
        blackKeyOutlines[(size_t) (note - lowestNote)].draw (g, shape.reduced (0.5f), corner, 1.0f);
    }

    if (played.has_value() && (size_t) played->degree < degreeLabels.size())
    {
        // Ends four units above the bottom of the key.
        g.setFont (labelFonts[black ? 1 : 0][played->degree == 0 ? 1 : 0]);
        g.setColour (black && ! held ? Theme::text : Theme::background);
        g.drawText (degreeLabels[(size_t) played->degree],
                    juce::Rectangle<float> (shape.getX(), shape.getBottom() - 22.0f, shape.getWidth(), 18.0f),
                    juce::Justification::centredBottom,
                    false);
    }
}

void KeyboardView::paintSwitchKey (juce::Graphics& g, int note, const juce::String& label)
{
    const bool black = tonvale::isBlackKey (note);
    const auto shape = getKeyShape (note);
    if (black)
    {
        g.setColour (Theme::background);
        blackKeyGaps[(size_t) (note - lowestNote)].draw (g, shape.expanded (1.5f), corner);
    }

    g.setColour (isHeld (note) ? Theme::fogLight : Theme::fog);
    keyFills[(size_t) (note - lowestNote)].draw (g, shape, corner);

    g.setFont (labelFonts[black ? 1 : 0][1]);
    g.setColour (Theme::text);
    g.drawText (label,
                juce::Rectangle<float> (shape.getX(), shape.getBottom() - 22.0f, shape.getWidth(), 18.0f),
                juce::Justification::centredBottom,
                false);
}

void KeyboardView::paintOctaveLabels (juce::Graphics& g) const
{
    // Slots 0, 7 and 14 are the three C keys; 14 units of height at the bottom leave 4 of the
    // strip free above the text.
    const float w = (float) getWidth() / (float) numWhiteKeys;
    g.setFont (octaveLabelFont);
    g.setColour (Theme::dim);
    const char* octaveLabels[] { "C3", "C4", "C5" };
    for (int i = 0; i < 3; ++i)
        g.drawText (octaveLabels[i],
                    juce::Rectangle<float> ((float) (7 * i) * w, (float) getHeight() - 14.0f, w, 14.0f),
                    juce::Justification::centred,
                    false);
}

void KeyboardView::paintOverChildren (juce::Graphics& g)
{
    if (! getKeyElement (focusKey).showsFocusMark())
        return;

    const bool black = tonvale::isBlackKey (focusKey);
    // Works out again which fill paint gave the key, so this must be kept in step with keyFill and
    // paintSwitchKey.
    const auto settings = connection.getSettings();
    const bool plays = tonvale::playKey (focusKey, settings).has_value();
    const bool switchKey = switchLabel (focusKey, settings).isNotEmpty();
    // Dark on the light fills, pale on the dark ones.
    const bool lightFill = isHeld (focusKey) || (plays && ! black && ! switchKey);

    // A white key's ring passes under its black neighbours, as the key does.
    if (! black)
        for (const int neighbour : { focusKey - 1, focusKey + 1 })
            if (neighbour >= lowestNote && neighbour <= highestNote && tonvale::isBlackKey (neighbour))
                g.excludeClipRegion (getKeyBounds (neighbour).expanded (1.5f).getSmallestIntegerContainer());

    g.setColour (lightFill ? Theme::fog : Theme::fogLight);
    // The line is 2 wide and centred 2.5 in, so it covers 1.5 to 3.5 units inside the key's edge.
    g.drawRoundedRectangle (getKeyShape (focusKey).reduced (2.5f), corner, 2.0f);
}
