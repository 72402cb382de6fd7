// SPDX-License-Identifier: GPL-3.0-or-later

#include "SettingsSync.h"

namespace tonvale::lv2
{

Settings SettingsSync::shown() const noexcept
{
    auto settings = playing.value_or (Settings {});
    for (const auto setting : allSettings)
        if (const auto& value = ports[static_cast<size_t> (setting)].value)
            settings = withValue (settings, setting, *value);
    return settings;
}

void SettingsSync::portChanged (Setting setting, int value, Clock::time_point now)
{
    auto& port = ports[static_cast<size_t> (setting)];
    if (port.value == value)
        return;
    // The first value the host tells is the port's own, not a change that a
    // Status could be late for.
    if (port.value.has_value())
        port.changedAt = now;
    port.value = value;
}

std::vector<std::pair<Setting, int>> SettingsSync::statusReceived (const Settings& playingNow, Clock::time_point now)
{
    playing = playingNow;
    std::vector<std::pair<Setting, int>> writes;
    for (const auto setting : allSettings)
    {
        if (! switchKeysMayChange (setting))
            continue;
        auto& port = ports[static_cast<size_t> (setting)];
        const int plays = valueOf (playingNow, setting);
        if (! port.value.has_value() || *port.value == plays)
            port.changedAt.reset();
        else if (! port.changedAt.has_value())
        {
            // Written, it waits for agreement as any change does: a Status
            // the plug-in sends between the writes shows only some of them.
            port.value = plays;
            port.changedAt = now;
            writes.emplace_back (setting, plays);
        }
    }
    return writes;
}

bool SettingsSync::needsStatus (Clock::time_point now)
{
    bool ask = false;
    for (const auto setting : allSettings)
    {
        if (! switchKeysMayChange (setting))
            continue;
        auto& port = ports[static_cast<size_t> (setting)];
        if (port.changedAt.has_value() && now - *port.changedAt >= settleTime)
        {
            port.changedAt.reset();
            ask = ask || ! playing.has_value() || valueOf (*playing, setting) != *port.value;
        }
    }
    return ask;
}

} // namespace tonvale::lv2
