// SPDX-License-Identifier: GPL-3.0-or-later

// The audio path's JUCE-free core on its own: the event list's order and the
// note remapper driven event by event, as the processor drives it.

#include "EventList.h"
#include "NoteRemapper.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace
{

struct Row
{
    int position;
    std::vector<int> bytes;

    bool operator== (const Row& other) const { return position == other.position && bytes == other.bytes; }
};

std::ostream& operator<< (std::ostream& os, const Row& row)
{
    os << "@" << row.position << " [";
    for (size_t i = 0; i < row.bytes.size(); ++i)
        os << (i == 0 ? "" : " ") << std::hex << "0x" << row.bytes[i] << std::dec;
    return os << "]";
}

using Rows = std::vector<Row>;

Rows rowsOf (const tonvale::EventList& list)
{
    Rows rows;
    for (const auto event : list)
        rows.push_back ({ event.position, std::vector<int> (event.data, event.data + event.numBytes) });
    return rows;
}

// Owns the bytes of the events it hands out.
class Block
{
public:
    Block (std::initializer_list<Row> rows)
        : storage (rows)
    {
        for (auto& row : storage)
            bytes.emplace_back (row.bytes.begin(), row.bytes.end());
    }

    std::vector<tonvale::MidiEvent> events() const
    {
        std::vector<tonvale::MidiEvent> result;
        for (size_t i = 0; i < storage.size(); ++i)
            result.push_back ({ bytes[i].data(), (int) bytes[i].size(), storage[i].position });
        return result;
    }

private:
    std::vector<Row> storage;
    std::vector<std::vector<std::uint8_t>> bytes;
};

Row on (int key, int velocity, int position) { return { position, { 0x90, key, velocity } }; }
Row off (int key, int velocity, int position) { return { position, { 0x80, key, velocity } }; }

TEST (EventList, AnEventGoesAfterEveryEventAtOrBeforeItsPosition)
{
    tonvale::EventList list (4, 16);
    const Block block { { 5, { 0xF8 } },    { 5, { 0xC0, 1 } }, { 3, { 0xF0, 1, 2, 0xF7 } },
                        { 5, { 0xC0, 2 } }, { -1, { 0xFA } },   { 4, { 0xB0, 7, 100 } },
                        { 9, { 0xFC } } };
    for (const auto& event : block.events())
        list.add (event);

    EXPECT_EQ (rowsOf (list),
               (Rows { { -1, { 0xFA } },
                       { 3, { 0xF0, 1, 2, 0xF7 } },
                       { 4, { 0xB0, 7, 100 } },
                       { 5, { 0xF8 } },
                       { 5, { 0xC0, 1 } },
                       { 5, { 0xC0, 2 } },
                       { 9, { 0xFC } } }));

    tonvale::EventList other (0, 0);
    other.swapWith (list);
    EXPECT_TRUE (list.isEmpty());
    EXPECT_EQ (other.size(), 7u);
    other.clear();
    EXPECT_TRUE (other.isEmpty());
}

// C major on the white keys, then the octave up: what a host's automation
// does in the middle of a block.
TEST (NoteRemapper, EachPressReadsTheSettingsAsTheyStandThen)
{
    tonvale::NoteRemapper remapper;
    tonvale::Settings settings { 0, 0, tonvale::Layout::whiteKeys, 0 };
    int reads = 0;
    const auto readSettings = [&]
    {
        ++reads;
        return settings;
    };

    const Block first { on (60, 100, 0), on (62, 90, 10) };
    const auto events = first.events();
    remapper.beginBlock();
    remapper.add (events[0], readSettings);
    settings.octave = 1;
    remapper.add (events[1], readSettings);
    EXPECT_EQ (rowsOf (remapper.endBlock()), (Rows { on (60, 100, 0), on (74, 90, 10) }));
    EXPECT_EQ (reads, 2);

    // Releases end what their presses started and read nothing.
    settings = { 7, 11, tonvale::Layout::allKeys, -3 };
    const Block second { off (62, 5, 1), off (60, 6, 2) };
    remapper.beginBlock();
    for (const auto& event : second.events())
        remapper.add (event, readSettings);
    EXPECT_EQ (rowsOf (remapper.endBlock()), (Rows { off (74, 5, 1), off (60, 6, 2) }));
    EXPECT_EQ (reads, 2);
    EXPECT_TRUE (remapper.noteTablesAgree());
}

TEST (NoteRemapper, BypassedBlocksKeepTrackOfTheKeys)
{
    tonvale::NoteRemapper remapper;
    const auto cMinor = [] { return tonvale::Settings {}; };
    const auto play = [&remapper, &cMinor] (const Block& block, bool bypassed)
    {
        remapper.beginBlock();
        for (const auto& event : block.events())
            bypassed ? remapper.addBypassed (event) : remapper.add (event, cMinor);
        return rowsOf (remapper.endBlock());
    };

    EXPECT_EQ (play ({ on (64, 100, 0) }, false), (Rows { on (63, 100, 0) }));
    EXPECT_EQ (play ({ off (64, 0, 0), on (65, 100, 1) }, true), (Rows { off (63, 0, 0), on (65, 100, 1) }));
    EXPECT_EQ (play ({ off (65, 0, 2) }, false), (Rows { off (65, 0, 2) }));
    EXPECT_TRUE (remapper.noteTablesAgree());
}

TEST (NoteRemapper, WhatABlockCannotCarryGoesFirstInTheNext)
{
    tonvale::NoteRemapper remapper;
    remapper.setBudget ({ tonvale::OutputBudget::Unit::events, 4 });
    const auto cMajor = [] { return tonvale::Settings { 0, 0, tonvale::Layout::whiteKeys, 0 }; };

    const Block full { on (60, 1, 0), on (62, 2, 1), on (64, 3, 2), on (65, 4, 3), on (67, 5, 4), on (69, 6, 5) };
    remapper.beginBlock();
    for (const auto& event : full.events())
        remapper.add (event, cMajor);
    EXPECT_EQ (rowsOf (remapper.endBlock()), (Rows { on (60, 1, 0), on (62, 2, 1), on (64, 3, 2), on (65, 4, 3) }));
    EXPECT_TRUE (remapper.hasCarried());

    const Block next { off (60, 0, 3) };
    remapper.beginBlock();
    for (const auto& event : next.events())
        remapper.add (event, cMajor);
    EXPECT_EQ (rowsOf (remapper.endBlock()), (Rows { on (67, 5, 0), on (69, 6, 0), off (60, 0, 3) }));
    EXPECT_FALSE (remapper.hasCarried());
    EXPECT_TRUE (remapper.noteTablesAgree());

    // After a reset nothing waits and no key is held.
    remapper.beginBlock();
    for (const auto& event : full.events())
        remapper.add (event, cMajor);
    remapper.endBlock();
    remapper.reset();
    EXPECT_FALSE (remapper.hasCarried());
    const Block releases { off (60, 0, 0), off (69, 0, 0) };
    remapper.beginBlock();
    for (const auto& event : releases.events())
        remapper.add (event, cMajor);
    EXPECT_EQ (rowsOf (remapper.endBlock()), Rows {});
}

} // namespace
