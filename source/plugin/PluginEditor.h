// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EditorView.h"
#include "PluginProcessor.h"
#include "ProcessorConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's window for VST3 and the Standalone app: the editor's view,
// connected to the processor, in a window that a host may resize within the
// view's limits and at the design's aspect ratio.
class TonvaleEditor : public juce::AudioProcessorEditor
{
public:
    explicit TonvaleEditor (TonvaleProcessor&);
    ~TonvaleEditor() override;

    void resized() override;

    EditorView& getView() { return view; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    ProcessorConnection connection;
    EditorView view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvaleEditor)
};
