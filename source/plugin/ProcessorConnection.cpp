// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProcessorConnection.h"

ProcessorConnection::ProcessorConnection (TonvaleProcessor& processorIn)
    : processor (processorIn)
{
}

ProcessorConnection::~ProcessorConnection() = default;

juce::RangedAudioParameter& ProcessorConnection::parameterFor (tonvale::Setting setting) const
{
    return processor.parameterFor (setting);
}

tonvale::Settings ProcessorConnection::getSettings() const { return processor.getSettings(); }

void ProcessorConnection::beginChange (tonvale::Setting setting) { parameterFor (setting).beginChangeGesture(); }

void ProcessorConnection::setValue (tonvale::Setting setting, int value)
{
    auto& parameter = parameterFor (setting);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) value));
}

void ProcessorConnection::endChange (tonvale::Setting setting) { parameterFor (setting).endChangeGesture(); }

bool ProcessorConnection::isKeyHeld (int note) const
{
    return processor.keyboardState.isNoteOnForChannels (0xffff, note);
}

void ProcessorConnection::pressKey (int note, float velocity) { processor.keyboardState.noteOn (1, note, velocity); }

void ProcessorConnection::releaseKey (int note)
{
    // The hardware keyboard shares channel 1: its release of this key, or an
    // All Notes Off, may have cleared the key in the keyboard state, which
    // then drops a note-off. A note-on of velocity 0 is a release that always
    // reaches the processor, and ends a note that is still sounding.
    if (! processor.keyboardState.isNoteOn (1, note))
        processor.keyboardState.noteOn (1, note, 0.0f);
    processor.keyboardState.noteOff (1, note, 0.0f);
}

int ProcessorConnection::getEditorWidth() const { return processor.editorWidth.load(); }

void ProcessorConnection::setEditorWidth (int width) { processor.editorWidth.store (width); }
