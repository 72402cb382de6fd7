// SPDX-License-Identifier: GPL-3.0-or-later

#include "EventList.h"

namespace tonvale
{

EventList::EventList (std::size_t eventsToReserve, std::size_t bytesToReserve)
{
    entries.reserve (eventsToReserve);
    bytes.reserve (bytesToReserve);
}

void EventList::clear() noexcept
{
    entries.clear();
    bytes.clear();
}

void EventList::add (const std::uint8_t* data, int numBytes, int position)
{
    if (numBytes <= 0)
        return;

    const Entry entry { position, numBytes, bytes.size() };
    bytes.insert (bytes.end(), data, data + numBytes);

    if (entries.empty() || entries.back().position <= position)
    {
        entries.push_back (entry);
        return;
    }

    // Only an event earlier than the last one looks back for its place.
    auto place = entries.end() - 1;
    while (place != entries.begin() && (place - 1)->position > position)
        --place;
    entries.insert (place, entry);
}

void EventList::swapWith (EventList& other) noexcept
{
    entries.swap (other.entries);
    bytes.swap (other.bytes);
}

} // namespace tonvale
