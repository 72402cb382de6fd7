// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tonvale
{

// One MIDI event of a block: its bytes (owned by whoever handed it over), how
// many there are, and its sample position in the block.
struct MidiEvent
{
    const std::uint8_t* data = nullptr;
    int numBytes = 0;
    int position = 0;
};

// A block's events in time order, in storage reserved up front. An event goes
// after every event at or before its position, as juce::MidiBuffer places
// it; events added in time order are appended without a search, so a block
// costs time linear in its events. The storage grows only when a block needs
// more than was reserved.
class EventList
{
public:
    EventList (std::size_t eventsToReserve, std::size_t bytesToReserve);

    EventList (const EventList&) = delete;
    EventList& operator= (const EventList&) = delete;

    void clear() noexcept;
    void add (const std::uint8_t* data, int numBytes, int position);
    void add (const MidiEvent& event) { add (event.data, event.numBytes, event.position); }
    void swapWith (EventList& other) noexcept;

    bool isEmpty() const noexcept { return entries.empty(); }
    std::size_t size() const noexcept { return entries.size(); }

    // Valid until the list is next changed.
    MidiEvent operator[] (std::size_t index) const noexcept
    {
        const auto& entry = entries[index];
        return { bytes.get() + entry.offset, entry.numBytes, entry.position };
    }

    class Iterator
    {
    public:
        Iterator (const EventList& l, std::size_t i) noexcept
            : list (&l)
            , index (i)
        {
        }

        MidiEvent operator*() const noexcept { return (*list)[index]; }
        Iterator& operator++() noexcept
        {
            ++index;
            return *this;
        }
        bool operator!= (const Iterator& other) const noexcept { return index != other.index; }

    private:
        const EventList* list;
        std::size_t index;
    };

    Iterator begin() const noexcept { return { *this, 0 }; }
    Iterator end() const noexcept { return { *this, entries.size() }; }

private:
    // Made in place: one built aside and copied in is written in parts and
    // read back whole, which stalls the processor for every event.
    struct Entry
    {
        Entry (int p, int n, std::size_t o) noexcept
            : position (p)
            , numBytes (n)
            , offset (o)
        {
        }

        int position;
        int numBytes;
        std::size_t offset;
    };

    void reserveBytes (std::size_t needed);

    std::vector<Entry> entries;
    // The events' bytes one after another. Not a vector: appending a few
    // bytes to one reloads its ends after every byte, which a block's worth
    // of events pays for.
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t bytesUsed = 0;
    std::size_t bytesReserved = 0;
};

} // namespace tonvale
