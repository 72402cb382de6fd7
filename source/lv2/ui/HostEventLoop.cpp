// SPDX-License-Identifier: GPL-3.0-or-later

// JUCE's host-driven loop names X11's window system, whose declaration comes
// with X11's headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostEventLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace tonvale::lv2
{

HostEventLoop::HostEventLoop() = default;
HostEventLoop::~HostEventLoop() = default;

void HostEventLoop::processPendingEvents() { loop->processPendingEvents(); }

} // namespace tonvale::lv2
