// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EditorConnection.h"
#include "PluginProcessor.h"

#include <array>

// The window's line to the processor in the same process: the settings are
// its parameters, changed as the host's automation records them, and the
// keys are its keyboard state.
class ProcessorConnection final : public tonvale::EditorConnection
{
public:
    explicit ProcessorConnection (TonvaleProcessor&);
    ~ProcessorConnection() override;

    tonvale::Settings getSettings() const override;
    void beginChange (tonvale::Setting) override;
    void setValue (tonvale::Setting, int value) override;
    void endChange (tonvale::Setting) override;
    bool isKeyHeld (int note) const override;
    void pressKey (int note, float velocity) override;
    void releaseKey (int note) override;
    int getEditorWidth() const override;
    void setEditorWidth (int width) override;

private:
    juce::RangedAudioParameter& parameterFor (tonvale::Setting) const;

    TonvaleProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorConnection)
};
