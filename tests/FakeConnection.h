// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A window's connection to no plug-in at all, for the editor's tests: it
// holds the settings, the held keys and the width, and writes down every
// call that would reach the plug-in, in order.

#include "EditorConnection.h"
#include "Parameters.h"

#include <array>
#include <string>
#include <vector>

namespace tonvale::test
{

class FakeConnection final : public EditorConnection
{
public:
    Settings getSettings() const override { return settings; }

    void beginChange (Setting setting) override { calls.push_back ("begin " + name (setting)); }

    void setValue (Setting setting, int value) override
    {
        calls.push_back (name (setting) + " " + std::to_string (value));
        if (! holdsValuesBack)
            settings = withValue (settings, setting, value);
    }

    void endChange (Setting setting) override { calls.push_back ("end " + name (setting)); }

    bool isKeyHeld (int note) const override { return note >= 0 && note < 128 && held[(size_t) note]; }

    void pressKey (int note, float) override
    {
        calls.push_back ("press " + std::to_string (note));
        held[(size_t) note] = true;
    }

    void releaseKey (int note) override
    {
        calls.push_back ("release " + std::to_string (note));
        held[(size_t) note] = false;
    }

    int getEditorWidth() const override { return width; }
    void setEditorWidth (int newWidth) override { width = newWidth; }

    Settings settings;
    std::array<bool, 128> held {};
    int width = 0;
    // As a host that takes a value later, or not at all: the settings stay
    // as they are until the test changes them.
    bool holdsValuesBack = false;
    std::vector<std::string> calls;

private:
    static std::string name (Setting setting) { return infoFor (setting).id; }
};

} // namespace tonvale::test
