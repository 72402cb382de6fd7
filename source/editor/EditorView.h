// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EditorConnection.h"
#include "EditorContent.h"
#include "TonvaleLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The whole window, as every format shows it: the content, scaled to fit the
// box it is given whatever its shape and centred in it, with the margin in
// the background colour. It knows the plug-in only through its connection.
class EditorView : public juce::Component
{
public:
    static constexpr int designWidth = 620;
    // The custom scale's two rows made it 88 taller than it was, the switch
    // keys' row and its legend 50 more.
    static constexpr int designHeight = 648;
    // The sizes a window that keeps the design's shape is given, and the
    // widths it is remembered at.
    static constexpr int minWidth = 465, minHeight = 486;
    static constexpr int maxWidth = 1240, maxHeight = 1296;

    explicit EditorView (tonvale::EditorConnection&);
    ~EditorView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The height that goes with a width at the design's aspect ratio.
    static int heightForWidth (int width);
    // The width a window opens at: the remembered one within the limits, or
    // the design's when none is remembered.
    static int openingWidth (int rememberedWidth);

    EditorContent& getContent() { return content; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    tonvale::EditorConnection& connection;
    TonvaleLookAndFeel lookAndFeel;
    EditorContent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorView)
};
