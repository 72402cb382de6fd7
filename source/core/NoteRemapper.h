// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EventList.h"
#include "KeyMap.h"
#include "MidiOutputLimiter.h"
#include "MusicModel.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tonvale
{

// Rewrites a block's events, in time order, so that each key plays the note
// that the settings give it, and remembers per channel and key which note
// each held key started: a release always ends the very note its press
// started, whatever the settings are by then. Everything that is not a note
// passes unchanged. A block's output is kept within the format's budget;
// what does not fit goes out first in the next block.
//
// Everything here runs on the audio thread and costs time linear in the
// block's events; nothing allocates once the reserved storage suffices.
class NoteRemapper
{
public:
    NoteRemapper();

    NoteRemapper (const NoteRemapper&) = delete;
    NoteRemapper& operator= (const NoteRemapper&) = delete;

    // Forgets every held key and what waits for the next block.
    void reset() noexcept;

    // What a block's output may cost; the format the plug-in runs in sets it.
    void setBudget (OutputBudget newBudget) noexcept { limiter.setBudget (newBudget); }
    const OutputBudget& getBudget() const noexcept { return limiter.getBudget(); }

    // Starts a block's output with what the last block held back.
    void beginBlock();

    // The block's next event. A press plays the note that the settings read
    // for it give, so a change in the middle of a block applies from the next
    // press on.
    template <typename ReadSettings>
    void add (const MidiEvent& event, ReadSettings&& readSettings)
    {
        if (isPress (event))
            press (event, mapKey (event.data[1] & 0x7F, readSettings()));
        else
            addOther (event);
    }

    // The same with each press looked up in a map made for the settings
    // that hold for the whole block.
    void addMapped (const MidiEvent& event, const KeyMap& keys)
    {
        if (isPress (event))
            press (event, keys.noteFor (event.data[1]));
        else
            addOther (event);
    }

    // The same while the host bypasses the plug-in: every key sounds itself,
    // but the tracking goes on, so that a key pressed before the bypass still
    // ends its mapped note and one pressed during it is released properly
    // afterwards.
    void addBypassed (const MidiEvent& event);

    // Ends the note a held key sounds, if any, as its release would: for a
    // press that something else takes out.
    void release (int channel, int key, int position) { releaseKey (channel & 0x0F, key & 0x7F, 0, position); }

    // The block's output within the budget; valid until the next beginBlock.
    const EventList& endBlock();

    // True while events of a block that was too full for the format wait to
    // go out at the start of the next one.
    bool hasCarried() const noexcept { return limiter.hasCarried(); }

    // True when every sounding count equals the number of keys mapped to its
    // note: a self-check for tests and fuzzers, between blocks.
    bool noteTablesAgree() const noexcept;

private:
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;

    static bool isPress (const MidiEvent&) noexcept;
    void press (const MidiEvent&, std::optional<int> note);
    void releaseKey (int channel, int key, int releaseVelocity, int position);
    void keyPressure (const MidiEvent&);
    void addOther (const MidiEvent&);
    void emit (const std::uint8_t* data, int numBytes, int position);

    // Per channel: the note each input key sounds (-1 for none), and how many
    // keys sound each output note. A count always equals the number of keys
    // mapped to its note, so a note-off goes out only when the last key that
    // holds the note lets go.
    std::array<std::array<int, numNotes>, numChannels> mappedNote {};
    std::array<std::array<int, numNotes>, numChannels> soundingCount {};

    EventList output;
    // What the block's output costs of the format's budget so far.
    int outputCost = 0;
    MidiOutputLimiter limiter;
};

} // namespace tonvale
