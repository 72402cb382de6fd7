// SPDX-License-Identifier: GPL-3.0-or-later

#include "UiWindow.h"

namespace tonvale::lv2
{

UiWindow::UiWindow (EditorConnection& connection, LV2UI_Widget parent, const LV2UI_Resize* hostResizeIn)
    : view (connection)
    , hostResize (hostResizeIn)
{
    addAndMakeVisible (view);

    // The window's elements form one group, as in the other formats' windows.
    setTitle ("Tonvale");
    setFocusContainerType (FocusContainerType::focusContainer);
    setOpaque (true);
    // A click gives the window the keyboard, which the host's keeps otherwise.
    setBroughtToFrontOnMouseClick (true);

    const int width = EditorView::openingWidth (connection.getEditorWidth());
    setSize (width, EditorView::heightForWidth (width));
    addToDesktop (0, parent);
    setVisible (true);
    openAtWidth (width);
}

UiWindow::~UiWindow() = default;

std::unique_ptr<juce::AccessibilityHandler> UiWindow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void UiWindow::resized() { view.setBounds (getLocalBounds()); }

void UiWindow::openAtWidth (int rememberedWidth)
{
    const int width = EditorView::openingWidth (rememberedWidth);
    const int height = EditorView::heightForWidth (width);
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, width, height);
    setSize (width, height);
}

} // namespace tonvale::lv2
