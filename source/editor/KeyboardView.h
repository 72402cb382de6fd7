// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AccessibleElement.h"
#include "BrandFonts.h"
#include "EditorConnection.h"
#include "MusicModel.h"
#include "Painting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

// Three octaves from C3 (note 48) to B5 (83). Each key shows whether it
// plays a note and, if so, the spelled name of that note; held keys light
// up. The mouse plays the keys through the window's connection.
//
// To assistive technology it is the group "Keyboard" of its 36 keys, each
// saying what it plays ("E4, plays E flat 4") and whether it is held; a
// key's press plays it. To the keyboard it is one stop of the Tab order, on
// one key: Left and Right move by a key, Up and Down by an octave, Home and
// End to either end, and Space or Return plays the key.
class KeyboardView : public juce::Component
{
public:
    static constexpr int lowestNote = 48;
    static constexpr int highestNote = 83;
    static constexpr int numKeys = highestNote - lowestNote + 1;
    // How long a key played from the keyboard or a screen reader sounds.
    static constexpr int pressMilliseconds = 400;

    explicit KeyboardView (tonvale::EditorConnection& connection);
    ~KeyboardView() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // The key's rectangle in the view, for notes 48 to 83.
    juce::Rectangle<float> getKeyBounds (int note) const;
    // The part of it that is painted: white keys leave a gap between them.
    juce::Rectangle<float> getKeyShape (int note) const;
    // The note whose key holds the position, black keys first; -1 for none.
    int noteAt (juce::Point<float> position) const;
    // Moves the mouse's held note; -1 releases it.
    void setMouseNote (int note);
    // Plays the key as a short press: its note-on now, its note-off after
    // pressMilliseconds, or sooner when another key is pressed.
    void pressKey (int note);

    // Runs once per display refresh: repaints when the held keys changed.
    void refreshHeldKeys();
    // Tells assistive technology which keys now play something else.
    void settingsChanged();

    AccessibleElement& getKeyElement (int note) { return *keys[note - lowestNote]; }
    // The key the Tab order stops at.
    int getFocusKey() const { return focusKey; }

    // What a key says: "E4, plays E flat 4", "F sharp 4, silent", "C4, tonic".
    static juce::String describeKey (int note, int root, const tonvale::Scale&, tonvale::Layout, int octave);
    juce::String describeKey (int note) const;
    // What a key of the switch zone does, as its label and as a screen reader
    // says it ("switch: root D"); empty while the key plays as any other.
    static juce::String switchLabel (int note, const tonvale::Settings&);
    static juce::String switchMeaning (int note, const tonvale::Settings&);

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void releasePressedKey();
    void moveFocusKey (int note, bool marked);
    bool isHeld (int note) const;
    void paintKey (juce::Graphics&, int note, std::optional<tonvale::PlayedNote>);
    void paintSwitchKey (juce::Graphics&, int note, const juce::String& label);
    void paintOctaveLabels (juce::Graphics&) const;
    // The name of each degree, made again only when the root or the notes changed.
    void labelDegreesFor (const tonvale::Settings&);

    struct ReleaseTimer : juce::Timer
    {
        std::function<void()> onTime;
        void timerCallback() override { onTime(); }
    };

    tonvale::EditorConnection& connection;
    juce::SharedResourcePointer<BrandFonts> fonts;
    // By black key, then by tonic.
    const std::array<std::array<juce::Font, 2>, 2> labelFonts;
    const juce::Font octaveLabelFont;
    std::vector<juce::String> degreeLabels;
    // The shapes of the keys, and of the gaps around the black keys.
    std::array<RoundedFill, numKeys> keyFills, blackKeyGaps;
    std::array<RoundedOutline, numKeys> blackKeyOutlines;
    int labelledRoot = -1;
    tonvale::PitchSet labelledSet = 0;
    std::array<bool, 128> lastOn {};
    int mouseNote = -1;
    int pressedKey = -1;
    int focusKey = 60;
    juce::OwnedArray<AccessibleElement> keys;
    std::array<juce::String, numKeys> lastTitles;
    ReleaseTimer releaseTimer;
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardView)
};
