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

// What the VST3 hosts that Tonvale is tested in carry of a plug-in's output in
// one block, and the smallest of them: Ardour (7 and 8) writes each event into
// its MIDI buffer for the cycle, 8192 bytes in a bounce and with its own audio
// backends, as an 8-byte time, a 4-byte type and the message, the whole rounded
// up to 4 bytes on arm64. An event fits only while the bytes before it and its
// own stay below the buffer's size; one that does not is dropped, whatever it
// is, and nothing tells the plug-in. Costed as on arm64, so that one budget
// fits both: 511 three-byte events (546 would fit on x86-64).
namespace vst3Host
{
constexpr int midiBufferBytes = 8192;
constexpr int eventHeaderBytes = 12;
constexpr int eventAlignment = 4;
} // namespace vst3Host

// What a block of output may carry through the format the plug-in was loaded
// as: a cost per event against a capacity. For VST3, the bytes of the host's
// MIDI buffer above; for LV2, the atom's size in the output buffer, whose host
// says in every block how much room the buffer has.
struct OutputBudget
{
    enum class Unit
    {
        events,
        lv2Bytes,
        vst3HostBytes
    };

    Unit unit = Unit::events;
    // No limit at all when 0 or less.
    int capacity = 0;

    // The bytes below the buffer's size, as the host's check is strict.
    static constexpr OutputBudget vst3() noexcept { return { Unit::vst3HostBytes, vst3Host::midiBufferBytes - 1 }; }
    // The room for events in an LV2 sequence of that body size: what follows
    // the sequence's own header. At least one byte, so that a host that
    // gives no room at all still sets a limit.
    static OutputBudget lv2 (int sequenceBodyBytes) noexcept;

    bool isLimited() const noexcept { return capacity > 0; }

    constexpr int costOf (int numBytes) const noexcept
    {
        switch (unit)
        {
            case Unit::lv2Bytes:
                // Its frame time and atom header, eight bytes each, and the
                // message padded to eight bytes.
                return 16 + ((numBytes + 7) & ~7);
            case Unit::vst3HostBytes:
                return (vst3Host::eventHeaderBytes + numBytes + vst3Host::eventAlignment - 1)
                       & ~(vst3Host::eventAlignment - 1);
            case Unit::events:
                break;
        }
        return 1;
    }
};

// No VST3 block within the byte budget reaches the wrapper's own cut.
static_assert (OutputBudget::vst3().capacity / OutputBudget::vst3().costOf (1) < vst3MaxEventsPerBlock);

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
