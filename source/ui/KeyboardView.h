#pragma once

#include "BrandFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TonvaleProcessor;

// Three octaves from C3 (note 48) to B5 (83). Each key shows whether it
// plays a note and, if so, the spelled name of that note; held keys light
// up. The mouse plays the keys through the processor's keyboard state.
class KeyboardView : public juce::Component
{
public:
    static constexpr int lowestNote = 48;
    static constexpr int highestNote = 83;

    explicit KeyboardView (TonvaleProcessor& processor);
    ~KeyboardView() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The key's rectangle in the view, for notes 48 to 83.
    juce::Rectangle<float> getKeyBounds (int note) const;
    // The note whose key holds the position, black keys first; -1 for none.
    int noteAt (juce::Point<float> position) const;
    // Moves the mouse's held note; -1 releases it.
    void setMouseNote (int note);

    // Runs once per display refresh: repaints when the held keys changed.
    void refreshHeldKeys();

    static bool isBlack (int note);

private:
    TonvaleProcessor& processor;
    juce::SharedResourcePointer<BrandFonts> fonts;
    std::array<bool, 128> lastOn {};
    int mouseNote = -1;
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardView)
};
