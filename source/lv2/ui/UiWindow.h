// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EditorConnection.h"
#include "EditorView.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <lv2/ui/ui.h>

namespace tonvale::lv2
{

// The editor's window inside the host's: the view on the X window the host
// gave as parent, filling whatever box the host makes it.
class UiWindow : public juce::Component
{
public:
    // hostResize may be null: the host then sizes the window itself.
    UiWindow (EditorConnection&, LV2UI_Widget parent, const LV2UI_Resize* hostResize);
    ~UiWindow() override;

    void resized() override;

    // Asks the host for the size that goes with a remembered width.
    void openAtWidth (int width);

    EditorView& getView() { return view; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    EditorView view;
    const LV2UI_Resize* hostResize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiWindow)
};

} // namespace tonvale::lv2
