// SPDX-License-Identifier: GPL-3.0-or-later

#include "NoteToggles.h"

#include "CustomScaleChanges.h"
#include "KeyboardFocus.h"
#include "Spelling.h"

namespace
{
// Shows the twelve notes from the root up as a row of switches and edits the custom scale with
// them. A click or key press reaches toggle, which flips one bit of the pitch set now in the
// settings, sends it through the connection and calls show to bring names and states up to date.
// Bit n of the set stands for the note n semitones above the root; bit 0, the root, can't be
// switched off here. Keyboard focus has a single stop, focusNote, which moveFocus keeps within 1
// to 11.
constexpr int gap = 4;
constexpr const char* toggleHelp = "Adds the note to the custom scale, or takes it out";
constexpr const char* rootHelp = "The root always plays";
} // namespace

NoteToggles::NoteToggles (tonvale::EditorConnection& connectionIn)
    : connection (connectionIn)
{
    setTitle ("Notes");
    setFocusContainerType (FocusContainerType::focusContainer);

    for (int semitones = 0; semitones < 12; ++semitones)
    {
        auto* button = buttons.add (std::make_unique<SwitchButton> ("", "", semitones == 0 ? rootHelp : toggleHelp));
        button->onClick = [this, semitones] { toggle (semitones); };
        button->setWantsKeyboardFocus (semitones == focusNote);
        addAndMakeVisible (button);
    }
    // Shown on, and out of reach of the mouse and the keyboard; still read,
    // as a screen reader skips what is disabled.
    buttons[0]->setInterceptsMouseClicks (false, false);

    show (connection.getSettings());
}

NoteToggles::~NoteToggles() = default;

std::unique_ptr<juce::AccessibilityHandler> NoteToggles::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

std::array<std::string, 12> NoteToggles::spelledNotes (const tonvale::Settings& settings)
{
    std::array<std::string, 12> names;
    const auto set = settings.getPitchSet();
    const auto playing = settings.getScale();
    const auto spelled = tonvale::noteNames (settings.root, playing);
    const auto nameIn = [&] (int semitones)
    {
        // Intervals are folded into one octave, so one of 14 semitones names the switch at 2.
        for (int i = 0; i < playing.numNotes && (size_t) i < spelled.size(); ++i)
            if (tonvale::floorMod (playing.intervals[(size_t) i], 12) == semitones)
                return spelled[(size_t) i];
        return tonvale::pitchName (settings.root + semitones, false);
    };

    // A note that plays as the heading spells it; one that does not, by the
    // interval it would add above the heading's root.
    const auto rootName = nameIn (0);
    for (int semitones = 0; semitones < 12; ++semitones)
        names[(size_t) semitones] = ((set >> semitones) & 1) != 0
                                        ? nameIn (semitones)
                                        : tonvale::spellAddedNote (settings.root, rootName, set, semitones);
    return names;
}

void NoteToggles::show (const tonvale::Settings& settings)
{
    // The scale's name is compared too, because the names are spelled from the scale and not from
    // the notes alone. shown is empty at first, so the constructor's call fills in the blank
    // buttons.
    if (shown.has_value() && shown->root == settings.root && shown->getPitchSet() == settings.getPitchSet()
        && shown->getScale().name == settings.getScale().name)
        return;
    shown = settings;

    const auto names = spelledNotes (settings);
    const auto set = settings.getPitchSet();
    for (int semitones = 0; semitones < 12; ++semitones)
    {
        auto& button = *buttons[semitones];
        const juce::String name (names[(size_t) semitones]);
        const juce::String spoken (tonvale::spokenName (names[(size_t) semitones]));
        const bool plays = ((set >> semitones) & 1) != 0;

        if (button.getButtonText() != name || button.getTitle() != spoken)
        {
            button.setButtonText (name);
            button.setTitle (spoken);
            if (auto* handler = button.getAccessibilityHandler())
                handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
        }
        if (button.getToggleState() != plays)
        {
            // A notification would run onClick, and toggle would then change the very set that is
            // being shown.
            button.setToggleState (plays, juce::dontSendNotification);
            if (auto* handler = button.getAccessibilityHandler())
                handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
        }
    }
}

void NoteToggles::toggle (int semitones)
{
    if (semitones < 1 || semitones > 11)
        return;

    moveFocus (semitones, buttons[semitones]->isFocusMarked());
    const auto now = connection.getSettings();
    // Exclusive or adds a missing note and removes a present one: a set of 145 (bits 0, 4 and 7)
    // becomes 153 with 3 semitones, and 145 again on the next press.
    tonvale::playCustomSet (connection, static_cast<tonvale::PitchSet> (now.getPitchSet() ^ (1u << semitones)));
    show (connection.getSettings());
}

void NoteToggles::moveFocus (int semitones, bool marked)
{
    // Covers the child buttons too; without the focus, the stop moves but other controls keep
    // theirs.
    const bool hadFocus = hasKeyboardFocus (true);
    focusNote = juce::jlimit (1, 11, semitones);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setWantsKeyboardFocus (i == focusNote);

    if (hadFocus && buttons[focusNote]->isShowing())
    {
        buttons[focusNote]->setFocusMarked (marked);
        buttons[focusNote]->grabKeyboardFocus();
    }
}

bool NoteToggles::keyPressed (const juce::KeyPress& key)
{
    if (isHostShortcut (key))
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey)
        moveFocus (focusNote == 1 ? 11 : focusNote - 1, true);
    else if (code == juce::KeyPress::rightKey)
        moveFocus (focusNote == 11 ? 1 : focusNote + 1, true);
    else if (code == juce::KeyPress::homeKey)
        moveFocus (1, true);
    else if (code == juce::KeyPress::endKey)
        moveFocus (11, true);
    else if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
    {
        // Set before toggle, which reads the mark from the button and hands it to moveFocus.
        buttons[focusNote]->setFocusMarked (true);
        toggle (focusNote);
    }
    else
        return false;

    return true;
}

void NoteToggles::resized()
{
    // Positions are rounded from the exact ones, so errors don't add up: at a width of 600 a cell
    // is 46.33 wide, the last one starts at 553.67, rounds to 554 and, 46 wide, ends at 600.
    const float cellWidth = (float) (getWidth() - gap * 11) / 12.0f;
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (
            juce::roundToInt ((float) i * (cellWidth + (float) gap)), 0, juce::roundToInt (cellWidth), getHeight());
}
