// SPDX-License-Identifier: GPL-3.0-or-later

#include "MidiOutputLimiter.h"

#include <algorithm>

namespace tonvale
{

OutputBudget OutputBudget::lv2 (int sequenceBodyBytes) noexcept
{
    // The sequence body's header: its time unit and padding.
    constexpr int headerBytes = 8;
    return { Unit::lv2Bytes, std::max (1, sequenceBodyBytes - headerBytes) };
}

// Room for more than a full block of short messages and some system
// exclusive, so that a dense block does not make the audio thread grow them.
MidiOutputLimiter::MidiOutputLimiter()
    : thinned (8192, 65536)
    , carried (8192, 65536)
{
}

void MidiOutputLimiter::setBudget (OutputBudget newBudget) noexcept { budget = newBudget; }

void MidiOutputLimiter::reset() noexcept { carried.clear(); }

int MidiOutputLimiter::takeCarried (EventList& block)
{
    int cost = 0;
    for (const auto event : carried)
    {
        block.add (event.data, event.numBytes, 0);
        cost += budget.costOf (event.numBytes);
    }
    carried.clear();
    return cost;
}

void MidiOutputLimiter::limit (EventList& block, int cost)
{
    if (! budget.isLimited() || cost <= budget.capacity)
        return;

    thinned.clear();
    used = 0;
    full = false;
    for (auto& channel : switchState)
        channel.fill (-1);

    for (const auto event : block)
    {
        const int slot = trackSwitchesAndFindSlot (event);
        if (slot != none)
        {
            hold (slot, event);
            continue;
        }

        // This event sets its own stream; what was waiting there is stale.
        const int overwritten = slotSetBy (event);
        if (overwritten != none && pending[(size_t) overwritten].waiting)
            unlink (overwritten);

        writePending();
        write (event.data, event.numBytes, event.position);
    }
    writePending();

    block.swapWith (thinned);
}

// The stream a message of continuous data belongs to, or none for one that
// must be kept where it stands. Records each switch controller's state on the
// way, so that a switch's crossing from off to on or back is kept.
int MidiOutputLimiter::trackSwitchesAndFindSlot (const MidiEvent& event) noexcept
{
    const auto* data = event.data;
    const int type = data[0] & 0xF0;
    const int channel = data[0] & 0x0F;
    const int base = channel * slotsPerChannel;

    if (type == 0xE0 && event.numBytes == 3)
        return base + pitchBendSlot;
    if (type == 0xD0 && event.numBytes == 2)
        return base + channelPressureSlot;
    if (type != 0xB0 || event.numBytes != 3)
        return none;

    const int controller = data[1];
    switch (controller)
    {
        // Registered and non-registered parameter numbers and their data
        // entry mean something only in their order.
        case 6:
        case 38:
        case 96:
        case 97:
        case 98:
        case 99:
        case 100:
        case 101:
            return none;
        default:
            break;
    }

    // Channel-mode messages.
    if (controller >= 120)
        return none;

    // Sustain, portamento, sostenuto, soft, legato and hold 2: a value only
    // changes the sound where it crosses from off to on or back.
    if (controller >= 64 && controller <= 69)
    {
        auto& state = switchState[(size_t) channel][(size_t) (controller - 64)];
        const int on = data[2] >= 64 ? 1 : 0;
        if (state != on)
        {
            state = on;
            return none;
        }
    }

    return base + controller;
}

// The stream that a kept controller sets, so that a value of it still waiting
// is not written after it.
int MidiOutputLimiter::slotSetBy (const MidiEvent& event) noexcept
{
    const auto* data = event.data;
    if ((data[0] & 0xF0) == 0xB0 && event.numBytes == 3 && data[1] < 120)
        return (data[0] & 0x0F) * slotsPerChannel + data[1];
    return none;
}

void MidiOutputLimiter::hold (int slot, const MidiEvent& event) noexcept
{
    auto& entry = pending[(size_t) slot];
    if (entry.waiting)
        unlink (slot);

    std::copy (event.data, event.data + event.numBytes, entry.bytes.begin());
    entry.numBytes = event.numBytes;
    entry.position = event.position;
    entry.waiting = true;
    entry.previous = last;
    entry.next = none;

    if (last != none)
        pending[(size_t) last].next = slot;
    else
        first = slot;
    last = slot;
}

void MidiOutputLimiter::unlink (int slot) noexcept
{
    auto& entry = pending[(size_t) slot];
    if (entry.previous != none)
        pending[(size_t) entry.previous].next = entry.next;
    else
        first = entry.next;

    if (entry.next != none)
        pending[(size_t) entry.next].previous = entry.previous;
    else
        last = entry.previous;

    entry.waiting = false;
}

void MidiOutputLimiter::writePending()
{
    for (int slot = first; slot != none;)
    {
        auto& entry = pending[(size_t) slot];
        write (entry.bytes.data(), entry.numBytes, entry.position);
        entry.waiting = false;
        slot = entry.next;
    }
    first = last = none;
}

void MidiOutputLimiter::write (const std::uint8_t* data, int numBytes, int position)
{
    const int cost = budget.costOf (numBytes);

    // A message that no block could carry would hold up every later one.
    if (cost > budget.capacity)
        return;

    // Once one event waits for the next block, all later ones wait with it,
    // so that nothing overtakes it.
    if (! full && used + cost <= budget.capacity)
    {
        thinned.add (data, numBytes, position);
        used += cost;
        return;
    }

    full = true;
    carried.add (data, numBytes, 0);
}

} // namespace tonvale
