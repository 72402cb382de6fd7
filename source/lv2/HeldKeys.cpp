// SPDX-License-Identifier: GPL-3.0-or-later

#include "HeldKeys.h"

namespace tonvale::lv2
{

// Keeps one bit per key for each of the sixteen channels, set and cleared by add from raw MIDI
// bytes and merged over the channels by onAnyChannel.
void HeldKeys::add (const std::uint8_t* data, std::uint32_t size) noexcept
{
    if (size < 2)
        return;

    const int type = data[0] & 0xF0;
    auto& channel = keys[data[0] & 0x0F];

    // Tested before the three-byte check, so two bytes are enough for it.
    if (type == 0xB0 && data[1] == 123)
    {
        channel.fill (0);
        return;
    }

    if ((type != 0x80 && type != 0x90) || size < 3)
        return;

    // Key 60 is bit 28 of word 1, as 60 = 32 + 28. The mask keeps the index within the four words.
    const int key = data[1] & 0x7F;
    const auto bit = std::uint32_t { 1 } << (key % 32);
    auto& word = channel[static_cast<std::size_t> (key / 32)];
    if (type == 0x90 && data[2] != 0)
        word |= bit;
    else
        word &= ~bit;
}

void HeldKeys::clear() noexcept
{
    for (auto& channel : keys)
        channel.fill (0);
}

std::array<std::int32_t, 4> HeldKeys::onAnyChannel() const noexcept
{
    std::array<std::uint32_t, 4> any {};
    for (const auto& channel : keys)
        for (std::size_t word = 0; word < any.size(); ++word)
            any[word] |= channel[word];

    std::array<std::int32_t, 4> words {};
    for (std::size_t word = 0; word < any.size(); ++word)
        words[word] = static_cast<std::int32_t> (any[word]);
    return words;
}

} // namespace tonvale::lv2
