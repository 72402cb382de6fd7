// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A lit button whose setting is kept but does not play, such as the chosen
// scale while a custom scale plays: the look and feel outlines it instead of
// filling it, so that only what plays looks lit.

#include <juce_gui_basics/juce_gui_basics.h>

inline const juce::Identifier& dimmedProperty()
{
    static const juce::Identifier id { "tonvaleDimmed" };
    return id;
}

inline bool isDimmed (const juce::Component& component)
{
    return static_cast<bool> (component.getProperties()[dimmedProperty()]);
}

inline void setDimmed (juce::Component& component, bool dimmed)
{
    if (isDimmed (component) == dimmed)
        return;
    component.getProperties().set (dimmedProperty(), dimmed);
    component.repaint();
}
