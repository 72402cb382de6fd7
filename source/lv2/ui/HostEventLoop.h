// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
class HostDrivenEventLoop;
}

namespace tonvale::lv2
{

// JUCE's message loop, run by the host's idle calls on the host's UI thread,
// which becomes JUCE's message thread: JUCE's own loop for plug-in editors,
// shared by every editor open at once, so there is neither a thread of our
// own nor a loop that waits. Kept apart from X11's headers, which JUCE's
// loop needs and whose macros clash with other code.
class HostEventLoop
{
public:
    HostEventLoop();
    ~HostEventLoop();

    // Handles everything pending for every open editor: X events, timers,
    // repaints, messages.
    void processPendingEvents();

private:
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostEventLoop)
};

} // namespace tonvale::lv2
