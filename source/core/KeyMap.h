// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MusicModel.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tonvale
{

// What every key plays under one set of settings, worked out once, for a
// run of presses whose settings hold still: an LV2 block reads its control
// ports once. A press then costs a look-up instead of the scale's arithmetic.
class KeyMap
{
public:
    explicit KeyMap (const Settings& keySettings = {}) noexcept
        : settings (keySettings)
    {
        for (int key = 0; key < numKeys; ++key)
            notes[static_cast<std::size_t> (key)] = static_cast<std::int8_t> (mapKey (key, settings).value_or (-1));
    }

    const Settings& getSettings() const noexcept { return settings; }

    std::optional<int> noteFor (int key) const noexcept
    {
        const int note = notes[static_cast<std::size_t> (key & 0x7F)];
        return note >= 0 ? std::optional<int> (note) : std::nullopt;
    }

private:
    static constexpr int numKeys = 128;

    Settings settings;
    std::array<std::int8_t, numKeys> notes {};
};

} // namespace tonvale
