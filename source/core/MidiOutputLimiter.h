// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EventList.h"

#include <array>
#include <cstdint>

namespace tonvale
{

// JUCE's VST3 wrapper hands the host at most this many events of a block and
// silently drops the rest (MidiEventList::toEventList in juce_VST3Common.h,
// after Steinberg's host checker).
constexpr int vst3MaxEventsPerBlock = 2048;

// What a block of output may carry through the format the plug-in was loaded
// as. A cost per event against a capacity: one per event for VST3, the atom's
// size in the output buffer for LV2, whose host says in every block how much
// room the buffer has.
struct OutputBudget
{
    enum class Unit
    {
        events,
        lv2Bytes
    };

    Unit unit = Unit::events;
    // No limit at all when 0 or less.
    int capacity = 0;

    static OutputBudget vst3() noexcept { return { Unit::events, vst3MaxEventsPerBlock }; }
    // The room for events in an LV2 sequence of that body size: what follows
    // the sequence's own header. At least one byte, so that a host that
    // gives no room at all still sets a limit.
    static OutputBudget lv2 (int sequenceBodyBytes) noexcept;

    bool isLimited() const noexcept { return capacity > 0; }

    int costOf (int numBytes) const noexcept
    {
        // An LV2 event is its frame time and atom header, eight bytes each,
        // and the message padded to eight bytes.
        return unit == Unit::events ? 1 : 16 + ((numBytes + 7) & ~7);
    }
};

// Keeps a block's output within what its format can carry, so that the
// wrapper never cuts it. A block within the budget passes untouched. A fuller
// one loses only continuous data that a later value overwrites before any
// other event: every note, program change, system message, channel-mode and
// parameter-number controller and change of a switch controller's state
// stays, and every pitch bend, channel pressure and controller has its right
// value at each of those and at the end of the block. What still does not fit
// goes out first in the next block, in its order.
class MidiOutputLimiter
{
public:
    MidiOutputLimiter();

    MidiOutputLimiter (const MidiOutputLimiter&) = delete;
    MidiOutputLimiter& operator= (const MidiOutputLimiter&) = delete;

    void setBudget (OutputBudget) noexcept;
    const OutputBudget& getBudget() const noexcept { return budget; }

    // Forgets the events held for the next block.
    void reset() noexcept;

    // True while events wait for the next block.
    bool hasCarried() const noexcept { return ! carried.isEmpty(); }

    // Puts the events held back from the last block at position 0 of an empty
    // list and returns what they cost.
    int takeCarried (EventList& block);

    // Called with the whole block and what its events cost: a block within
    // the budget is left as it is.
    void limit (EventList& block, int cost);

private:
    static constexpr int numChannels = 16;
    // 128 controllers, channel pressure and pitch bend.
    static constexpr int slotsPerChannel = 130;
    static constexpr int numSlots = numChannels * slotsPerChannel;
    static constexpr int channelPressureSlot = 128;
    static constexpr int pitchBendSlot = 129;
    static constexpr int none = -1;

    // The latest value of one continuous stream not yet written, in a list
    // ordered by when it came, so that written values keep their order.
    struct Pending
    {
        std::array<std::uint8_t, 3> bytes {};
        int numBytes = 0;
        int position = 0;
        int previous = none;
        int next = none;
        bool waiting = false;
    };

    int trackSwitchesAndFindSlot (const MidiEvent&) noexcept;
    static int slotSetBy (const MidiEvent&) noexcept;
    void hold (int slot, const MidiEvent&) noexcept;
    void unlink (int slot) noexcept;
    void writePending();
    void write (const std::uint8_t* data, int numBytes, int position);

    OutputBudget budget;
    EventList thinned;
    EventList carried;
    int used = 0;
    bool full = false;

    std::array<Pending, numSlots> pending {};
    int first = none;
    int last = none;
    // Per channel and switch controller (64 to 69): off, on, or -1 while the
    // block has not yet set it.
    std::array<std::array<int, 6>, numChannels> switchState {};
};

} // namespace tonvale
