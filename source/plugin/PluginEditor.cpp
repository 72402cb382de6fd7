// SPDX-License-Identifier: GPL-3.0-or-later

#include "PluginEditor.h"

TonvaleEditor::TonvaleEditor (TonvaleProcessor& p)
    : juce::AudioProcessorEditor (p)
    , connection (p)
    , view (connection)
{
    // Read before anything below resizes the editor and overwrites it.
    const int width = EditorView::openingWidth (connection.getEditorWidth());

    // The resize corner is drawn in the window's look too.
    setLookAndFeel (&view.getLookAndFeel());
    addAndMakeVisible (view);

    setResizable (true, true);
    setResizeLimits (EditorView::minWidth, EditorView::minHeight, EditorView::maxWidth, EditorView::maxHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) EditorView::designWidth / (double) EditorView::designHeight);

    setSize (width, EditorView::heightForWidth (width));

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

void TonvaleEditor::resized() { view.setBounds (getLocalBounds()); }
