// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MusicModel.h"
#include "Parameters.h"

namespace tonvale
{

// All the window needs of what plays: the JUCE processor, or the LV2
// editor's line to its host. The window polls it once per display refresh
// and never holds anything else of the plug-in, so it works the same in
// every format. Called on the message thread only.
class EditorConnection
{
public:
    virtual ~EditorConnection() = default;

    // The settings as they play now.
    virtual Settings getSettings() const = 0;

    // A change made in the window, as one gesture: begin, one or more values
    // (plain: a choice index, or the octave), end. A host records it as one
    // step of automation.
    virtual void beginChange (Setting) = 0;
    virtual void setValue (Setting, int value) = 0;
    virtual void endChange (Setting) = 0;

    // Whether a key is held on any channel, from the MIDI input or the window.
    virtual bool isKeyHeld (int note) const = 0;

    // The window's keyboard, on channel 1.
    virtual void pressKey (int note, float velocity) = 0;
    virtual void releaseKey (int note) = 0;

    // The window's width as last laid out; 0 or less when none is remembered.
    virtual int getEditorWidth() const = 0;
    virtual void setEditorWidth (int width) = 0;
};

} // namespace tonvale
