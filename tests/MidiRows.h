// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// MIDI events as (position, bytes) rows that gtest prints, free of JUCE, for
// the tests of every format.

#include <ostream>
#include <vector>

namespace tonvale::test
{

struct Row
{
    int position;
    std::vector<int> bytes;

    bool operator== (const Row& other) const { return position == other.position && bytes == other.bytes; }
};

using Rows = std::vector<Row>;

inline std::ostream& operator<< (std::ostream& os, const Row& row)
{
    os << "@" << row.position << " [";
    for (size_t i = 0; i < row.bytes.size(); ++i)
        os << (i == 0 ? "" : " ") << std::hex << "0x" << row.bytes[i] << std::dec;
    return os << "]";
}

// Channels are 1 to 16, as a musician counts them.
inline Row noteOn (int channel, int note, int velocity, int position)
{
    return { position, { 0x90 + channel - 1, note, velocity } };
}

inline Row noteOff (int channel, int note, int velocity, int position)
{
    return { position, { 0x80 + channel - 1, note, velocity } };
}

} // namespace tonvale::test
