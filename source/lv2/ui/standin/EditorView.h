// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A stand-in for the editor's view until it depends on EditorConnection
// alone: the scale buttons and a keyboard, where the real window has them.

#include "EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorView : public juce::Component
{
public:
    static constexpr int designWidth = 620;
    static constexpr int designHeight = 510;
    static constexpr int minWidth = 465, minHeight = 382;
    static constexpr int maxWidth = 1240, maxHeight = 1020;

    explicit EditorView (tonvale::EditorConnection&);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static int heightForWidth (int width);
    static int openingWidth (int rememberedWidth);

private:
    juce::Rectangle<float> scaleButton (int index) const;
    juce::Rectangle<float> whiteKey (int index) const;

    tonvale::EditorConnection& connection;
    juce::AffineTransform toDesign;
    int mouseNote = -1;
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorView)
};
