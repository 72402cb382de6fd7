// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HostConnection.h"
#include "HostEventLoop.h"
#include "UiWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

namespace tonvale::lv2
{

// One open editor: JUCE, its loop, the line to the host and the window.
// Everything runs on the host's UI thread.
class UiInstance
{
public:
    struct Features
    {
        LV2_URID_Map& map;
        LV2UI_Widget parent;
        const LV2UI_Resize* resize;
        const LV2UI_Touch* touch;
    };

    UiInstance (LV2UI_Write_Function, LV2UI_Controller, const Features&);
    ~UiInstance();

    // The X window the host embeds.
    LV2UI_Widget getWidget() const;

    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);
    int idle();
    // The host resizes the editor.
    int resize (int width, int height);

    UiWindow& getWindow() { return window; }

private:
    // First in, last out: JUCE lives while anything of it does.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    HostEventLoop eventLoop;
    HostConnection connection;
    UiWindow window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiInstance)
};

} // namespace tonvale::lv2
