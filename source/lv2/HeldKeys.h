// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstdint>

namespace tonvale::lv2
{

// The keys held on each channel, from the presses and releases that came in
// (a note-on of velocity 0 is a release) and All Notes Off, which lets go of
// every key of its channel. The editor's keyboard lights the keys held on any
// channel, its own among them.
class HeldKeys
{
public:
    void add (const std::uint8_t* data, std::uint32_t size) noexcept;
    void clear() noexcept;

    // Bit n of word k for key 32k + n, held on any channel.
    std::array<std::int32_t, 4> onAnyChannel() const noexcept;

private:
    std::array<std::array<std::uint32_t, 4>, 16> keys {};
};

} // namespace tonvale::lv2
