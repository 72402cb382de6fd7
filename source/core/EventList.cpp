// SPDX-License-Identifier: GPL-3.0-or-later

#include "EventList.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tonvale
{

// Stores events as entries sorted by position, each pointing by offset into one byte array. The
// bytes stay in order of arrival, so a late insertion shifts entries but no message bytes.
// Clearing or swapping keeps the reserved storage for later blocks.
EventList::EventList (std::size_t eventsToReserve, std::size_t bytesToReserve)
{
    entries.reserve (eventsToReserve);
    reserveBytes (bytesToReserve);
}

void EventList::reserveBytes (std::size_t needed)
{
    if (needed <= bytesReserved)
        return;

    // Doubling keeps regrowth rare: with 65536 bytes reserved, a need for 65537 reserves 131072.
    // The first call starts from zero and so reserves exactly what is asked.
    const auto reserved = std::max (needed, 2 * bytesReserved);
    auto larger = std::make_unique<std::uint8_t[]> (reserved);
    if (bytesUsed > 0)
        std::memcpy (larger.get(), bytes.get(), bytesUsed);
    bytes = std::move (larger);
    bytesReserved = reserved;
}

void EventList::clear() noexcept
{
    entries.clear();
    bytesUsed = 0;
}

void EventList::add (const std::uint8_t* data, int numBytes, int position)
{
    if (numBytes <= 0)
        return;

    const auto size = static_cast<std::size_t> (numBytes);
    // Growth frees the old array, so the destination is computed afterwards, and data must not
    // point into this list.
    if (bytesUsed + size > bytesReserved)
        reserveBytes (bytesUsed + size);
    auto* destination = bytes.get() + bytesUsed;

    // Most events are a few bytes, which stores copy faster than a call.
    switch (numBytes)
    {
        case 3:
            destination[2] = data[2];
            [[fallthrough]];
        case 2:
            destination[1] = data[1];
            [[fallthrough]];
        case 1:
            destination[0] = data[0];
            break;
        default:
            std::memcpy (destination, data, size);
            break;
    }

    const auto offset = bytesUsed;
    bytesUsed += size;

    if (entries.empty() || entries.back().position <= position)
    {
        entries.emplace_back (position, numBytes, offset);
        return;
    }

    // Only an event earlier than the last one looks back for its place.
    auto place = entries.end() - 1;
    // Stops behind equal positions: adding 5 to 0, 5, 5, 9 inserts before the 9.
    while (place != entries.begin() && (place - 1)->position > position)
        --place;
    entries.emplace (place, position, numBytes, offset);
}

// Offsets mean nothing without their own array, so all four members change hands together.
void EventList::swapWith (EventList& other) noexcept
{
    entries.swap (other.entries);
    bytes.swap (other.bytes);
    std::swap (bytesUsed, other.bytesUsed);
    std::swap (bytesReserved, other.bytesReserved);
}

} // namespace tonvale
