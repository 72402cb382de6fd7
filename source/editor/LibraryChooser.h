// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EditorConnection.h"
#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A list of every named scale, the fourteen of the Scale row first and then
// the library: choosing one plays its notes as the custom scale. It shows the
// named scale that the custom scale equals, if any.
//
// To assistive technology it is the combo box "Scale library", whose value
// is the name shown ("none" for none) and can be set by name. To the keyboard
// it is one stop of the Tab order: the arrow keys choose the previous or next
// scale, Home and End the first or last, and Space or Return opens the list.
class LibraryChooser : public juce::ComboBox
{
public:
    explicit LibraryChooser (tonvale::EditorConnection& connection);
    ~LibraryChooser() override;

    // Shows the named scale the custom scale equals, as the window polls it.
    void show (const tonvale::Settings&);

    // Plays the named scale at that place of the list (0 to 49) as the custom scale.
    void choose (int namedIndex);

    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void paintOverChildren (juce::Graphics&) override;

    bool showsFocusMark() const { return focusMark.isShownOn (*this); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    class Handler;

    tonvale::EditorConnection& connection;
    FocusMark focusMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryChooser)
};
