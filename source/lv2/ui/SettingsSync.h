// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Keeps the control ports in step with the settings that play. An old
// state may leave the plug-in playing settings apart from its ports; the
// editor then writes what plays to the ports, so the host's own controls
// show it. A Status is not fresh, though: one the plug-in sent before it
// read a port's new value still holds the old one, and writing that back
// would undo the change. So a port whose value just changed waits for a
// Status that agrees; if none does within a while, the editor asks for a
// fresh Status and trusts that one. Only the settings that can play apart
// from their ports are kept in step: the Switch keys' own always play as
// their ports say. Free of JUCE.

#include "MusicModel.h"
#include "Parameters.h"

#include <array>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace tonvale::lv2
{

class SettingsSync
{
public:
    using Clock = std::chrono::steady_clock;
    // Longer than a Status takes to come back through any host.
    static constexpr std::chrono::milliseconds settleTime { 1000 };

    SettingsSync() = default;
    SettingsSync (const SettingsSync&) = delete;
    SettingsSync& operator= (const SettingsSync&) = delete;

    // What the window shows: the ports' values, what plays where the host
    // has not told a port's value yet, the defaults before either.
    Settings shown() const noexcept;

    // A port's value, from the host or written by the editor.
    void portChanged (Setting, int value, Clock::time_point now);

    // A Status's settings. Returns the ports to write, with their values.
    std::vector<std::pair<Setting, int>> statusReceived (const Settings& playing, Clock::time_point now);

    // Called now and then; true when a fresh Status is needed.
    bool needsStatus (Clock::time_point now);

private:
    struct Port
    {
        std::optional<int> value;
        // Since when the value waits for a Status that agrees.
        std::optional<Clock::time_point> changedAt;
    };

    std::array<Port, numSettings> ports;
    std::optional<Settings> playing;
};

} // namespace tonvale::lv2
