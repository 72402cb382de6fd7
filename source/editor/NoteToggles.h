// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EditorConnection.h"
#include "SwitchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <string>

// The twelve notes from the root up, each a button named as the scale
// spells it, lit while it plays. The root always plays: it is shown lit
// and cannot be pressed. A press of any other note plays the custom scale
// with that note added or taken out; while a named scale plays, the custom
// scale starts from its notes.
//
// To assistive technology it is the group "Notes" of twelve toggle buttons.
// To the keyboard it is one stop of the Tab order, on one note: Left and
// Right move between the notes, Home and End to the first and last above the
// root, and Space or Return toggles the note.
class NoteToggles : public juce::Component
{
public:
    explicit NoteToggles (tonvale::EditorConnection& connection);
    ~NoteToggles() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // Names and lights the notes, as the window polls them.
    void show (const tonvale::Settings&);

    // The button of the note that many semitones above the root, 0 to 11.
    SwitchButton& getButton (int semitones) const { return *buttons[semitones]; }
    // The note the Tab order stops at, 1 to 11.
    int getFocusNote() const { return focusNote; }

    // Each note from the root up: one that plays as the scale spells it, one
    // that does not as the scale with it added would spell it.
    static std::array<std::string, 12> spelledNotes (const tonvale::Settings&);

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void toggle (int semitones);
    void moveFocus (int semitones, bool marked);

    tonvale::EditorConnection& connection;
    juce::OwnedArray<SwitchButton> buttons;
    std::optional<tonvale::Settings> shown;
    int focusNote = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteToggles)
};
