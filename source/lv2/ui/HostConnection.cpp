// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostConnection.h"

#include "Lv2Protocol.h"

#include <algorithm>
#include <cmath>

namespace tonvale::lv2
{
namespace
{
// Carries traffic both ways between the window and the plug-in through the host. Setting ports
// feed the sync object and a Status atom on the notify port feeds the sync, the held keys and the
// width, while the window's calls leave as port writes and atoms. A Status must be requested and
// the host's idle call must keep coming, since idling is what asks again when a changed setting
// stays unconfirmed.
SettingsSync::Clock::time_point now() { return SettingsSync::Clock::now(); }
} // namespace

HostConnection::HostConnection (const Host& hostIn)
    : host (hostIn)
    , messages (hostIn.map)
{
}

void HostConnection::requestStatus() { writeAtom (messages.statusRequest()); }

void HostConnection::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    if (buffer == nullptr)
        return;

    if (const auto setting = settingAt (port))
    {
        if (messages.isFloat (format) && bufferSize == sizeof (float))
            sync.portChanged (*setting, valueFromPlain (*setting, *static_cast<const float*> (buffer)), now());
    }
    else if (port == portNotify && format == messages.eventTransfer())
    {
        if (const auto status = messages.readStatus (buffer, bufferSize))
            statusReceived (*status);
    }
}

void HostConnection::statusReceived (const StatusMessage& status)
{
    // Replaces the held keys whole, so a key missing from the new Status counts as released by the
    // plug-in.
    lastStatus = status;
    // The sync has already recorded these values as its own, so they go straight to the ports
    // rather than through setValue, and no touch gesture surrounds them.
    if (status.settings.has_value())
        for (const auto& [setting, value] : sync.statusReceived (*status.settings, now()))
            writePort (setting, value);

    if (statusSeen)
        return;

    // The first Status answers the request sent on opening: only now is the
    // remembered width known, and the window's may be told.
    statusSeen = true;
    // Set before the callback runs: opening the window at 800 leads back to setEditorWidth (800),
    // which then matches and sends nothing.
    toldWidth = status.editorWidth;
    if (status.editorWidth > 0)
    {
        rememberedWidth = status.editorWidth;
        if (onRememberedWidth)
            onRememberedWidth (rememberedWidth);
    }
    else if (laidOutWidth > 0)
        tellWidth (laidOutWidth);
}

void HostConnection::idle()
{
    // The sync drops a change's waiting mark as it reports it, so one overdue change causes one
    // request, not one at each idle call.
    if (sync.needsStatus (now()))
        requestStatus();
}

Settings HostConnection::getSettings() const { return sync.shown(); }

void HostConnection::beginChange (Setting setting) { touch (setting, true); }

void HostConnection::setValue (Setting setting, int value)
{
    const auto& info = infoFor (setting);
    value = std::clamp (value, info.minimum, info.maximum);
    // Recorded before the write, so getSettings shows the new value at once and a host that echoes
    // the write brings no second change.
    sync.portChanged (setting, value, now());
    writePort (setting, value);
}

void HostConnection::endChange (Setting setting) { touch (setting, false); }

bool HostConnection::isKeyHeld (int note) const
{
    if (note < 0 || note > 127)
        return false;
    // The window's own keys light at once, before the plug-in tells of them.
    return pressedKeys[static_cast<size_t> (note)] || lastStatus.isKeyHeld (note);
}

void HostConnection::pressKey (int note, float velocity)
{
    if (note < 0 || note > 127)
        return;
    pressedKeys[static_cast<size_t> (note)] = true;
    // A velocity of 0.8 gives 101.6, rounded to 102. The lower bound of 1 keeps a very soft press
    // a note on, because 0 is how releaseKey says note off.
    writeAtom (messages.note (note, std::clamp (static_cast<int> (std::lround (velocity * 127.0f)), 1, 127)));
}

void HostConnection::releaseKey (int note)
{
    if (note < 0 || note > 127)
        return;
    pressedKeys[static_cast<size_t> (note)] = false;
    writeAtom (messages.note (note, 0));
}

void HostConnection::setEditorWidth (int width)
{
    // Kept even before the first Status, which sends it on if it brings no remembered width.
    laidOutWidth = width;
    // Before the first Status, the width remembered is not known yet, and a
    // window that has not opened at it must not overwrite it.
    if (statusSeen && width > 0 && toldWidth != width)
        tellWidth (width);
}

void HostConnection::tellWidth (int width)
{
    toldWidth = width;
    writeAtom (messages.editorWidth (width));
}

void HostConnection::writePort (Setting setting, int value)
{
    const float plain = static_cast<float> (value);
    host.write (host.controller, portOf (setting), sizeof (float), 0, &plain);
}

void HostConnection::writeAtom (const LV2_Atom& atom)
{
    // The atom's size counts its body alone, so the header is added to it.
    host.write (host.controller, portIn, sizeof (LV2_Atom) + atom.size, messages.eventTransfer(), &atom);
}

void HostConnection::touch (Setting setting, bool grabbed)
{
    if (host.touch != nullptr && host.touch->touch != nullptr)
        host.touch->touch (host.touch->handle, portOf (setting), grabbed);
}

} // namespace tonvale::lv2
