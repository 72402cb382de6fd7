// SPDX-License-Identifier: GPL-3.0-or-later

#include "UiInstance.h"

namespace tonvale::lv2
{

// Ties one editor's parts together and forwards the host's calls to them; the window is built on
// the connection, so it must come second.
UiInstance::UiInstance (LV2UI_Write_Function write, LV2UI_Controller controller, const Features& features)
    : connection ({ write, controller, features.map, features.touch })
    , window (connection, features.parent, features.resize)
{
    // Set before the request, so even a Status delivered during that write finds the callback in
    // place.
    connection.onRememberedWidth = [this] (int width) { window.openAtWidth (width); };
    connection.requestStatus();
}

UiInstance::~UiInstance() = default;

LV2UI_Widget UiInstance::getWidget() const { return reinterpret_cast<LV2UI_Widget> (window.getWindowHandle()); }

void UiInstance::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    connection.portEvent (port, bufferSize, format, buffer);
}

int UiInstance::idle()
{
    eventLoop.processPendingEvents();
    connection.idle();
    return 0;
}

int UiInstance::resize (int width, int height)
{
    window.setSize (width, height);
    return 0;
}

} // namespace tonvale::lv2
