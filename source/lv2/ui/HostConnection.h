// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EditorConnection.h"
#include "EditorMessages.h"
#include "SettingsSync.h"

#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace tonvale::lv2
{

// The window's line to the LV2 plug-in, which it reaches only through the
// host: the settings are the control ports (a change is the host's touch
// gesture around a port write), the held keys and the remembered width come
// in the plug-in's Status, and the window's keys and width go to the "in"
// port as atoms. Free of JUCE; called on the host's UI thread only.
class HostConnection : public EditorConnection
{
public:
    struct Host
    {
        LV2UI_Write_Function write;
        LV2UI_Controller controller;
        LV2_URID_Map& map;
        // Optional: without it a change is the bare port write.
        const LV2UI_Touch* touch;
    };

    explicit HostConnection (const Host&);

    HostConnection (const HostConnection&) = delete;
    HostConnection& operator= (const HostConnection&) = delete;

    // Asks the plug-in for a Status.
    void requestStatus();
    // The host's port_event.
    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);
    // The host's idle call.
    void idle();

    // Called by the first Status that remembers a width, with that width.
    std::function<void (int)> onRememberedWidth;

    Settings getSettings() const override;
    void beginChange (Setting) override;
    void setValue (Setting, int value) override;
    void endChange (Setting) override;
    bool isKeyHeld (int note) const override;
    void pressKey (int note, float velocity) override;
    void releaseKey (int note) override;
    int getEditorWidth() const override { return rememberedWidth; }
    void setEditorWidth (int width) override;

private:
    void statusReceived (const StatusMessage&);
    void writePort (Setting, int value);
    void writeAtom (const LV2_Atom&);
    void touch (Setting, bool grabbed);
    void tellWidth (int width);

    Host host;
    EditorMessages messages;
    SettingsSync sync;
    StatusMessage lastStatus;
    std::array<bool, 128> pressedKeys {};
    bool statusSeen = false;
    int rememberedWidth = 0;
    // The width laid out, and the last the plug-in was told or told us.
    int laidOutWidth = 0;
    std::optional<int> toldWidth;
};

} // namespace tonvale::lv2
