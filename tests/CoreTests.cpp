// SPDX-License-Identifier: GPL-3.0-or-later

// The JUCE-free core on its own: the event list's order, the note remapper
// driven event by event, as the processor drives it, and the saved state's
// pieces that the LV2 plug-in is built on.

#include "Base64.h"
#include "EventList.h"
#include "NoteRemapper.h"
#include "SavedBlob.h"
#include "SavedTexts.h"
#include "StateDocument.h"
#include "StateElement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

// One event with its bytes widened to int, so rows compare by value and a failed comparison prints
// numbers instead of raw characters.
struct Row
{
    int position;
    std::vector<int> bytes;

    bool operator== (const Row& other) const { return position == other.position && bytes == other.bytes; }
};

std::ostream& operator<< (std::ostream& os, const Row& row)
{
    os << "@" << row.position << " [";
    // std::hex stays set on a stream until changed, so std::dec follows every byte; without it the
    // position of the next row would print in hexadecimal.
    for (size_t i = 0; i < row.bytes.size(); ++i)
        os << (i == 0 ? "" : " ") << std::hex << "0x" << row.bytes[i] << std::dec;
    return os << "]";
}

using Rows = std::vector<Row>;

// Copies the bytes out of the list, so the rows stay valid when the list is changed or filled
// again for the next block.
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
        // The byte vectors are filled here once and not touched afterwards. The pointers that
        // events() hands out are taken from them later, when they no longer move.
        for (auto& row : storage)
            bytes.emplace_back (row.bytes.begin(), row.bytes.end());
    }

    // The events point into this block's own bytes, so the block must outlive them. The tests
    // therefore give each block a name, or keep it alive as an argument, while its events are in
    // use.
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
    // The events are added out of order: 5, 5, 3, 5, -1, 4, 9. The three at position 5 must keep
    // the order in which they were added, and a negative position sorts before the rest.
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

    // Swapping exchanges the contents: the list that held seven events is left empty and the empty
    // one takes them over. clear() then empties the new owner.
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
    // The settings are captured by reference, so a change between two calls of add() is seen by
    // the next press, and the counter shows how often the remapper asked.
    const auto readSettings = [&]
    {
        ++reads;
        return settings;
    };

    const Block first { on (60, 100, 0), on (62, 90, 10) };
    // Kept as a vector, so that the octave can change between the first event and the second,
    // inside one block.
    const auto events = first.events();
    remapper.beginBlock();
    remapper.add (events[0], readSettings);
    settings.octave = 1;
    remapper.add (events[1], readSettings);
    // Key 60 was pressed before the change and stays 60. Key 62 came after it and sounds an octave
    // higher, 62 + 12 = 74.
    EXPECT_EQ (rowsOf (remapper.endBlock()), (Rows { on (60, 100, 0), on (74, 90, 10) }));
    EXPECT_EQ (reads, 2);

    // Releases end what their presses started and read nothing.
    settings = { 7, 11, tonvale::Layout::allKeys, -3 };
    // By now all four settings have changed. The release of key 62 must still end note 74, which
    // its press started, or that note would hang. The release velocities 5 and 6 pass through.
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
    // Default settings put C minor on the white keys, so key 64 (E) plays 63 (E flat).
    const auto cMinor = [] { return tonvale::Settings {}; };
    const auto play = [&remapper, &cMinor] (const Block& block, bool bypassed)
    {
        // Every block is framed by beginBlock() and endBlock(), bypassed or not. The result is
        // copied into rows before the next block begins.
        remapper.beginBlock();
        for (const auto& event : block.events())
            bypassed ? remapper.addBypassed (event) : remapper.add (event, cMinor);
        return rowsOf (remapper.endBlock());
    };

    EXPECT_EQ (play ({ on (64, 100, 0) }, false), (Rows { on (63, 100, 0) }));
    // The release of 64 arrives under bypass but still ends 63, the note its press started. The
    // new press of 65 passes unchanged.
    EXPECT_EQ (play ({ off (64, 0, 0), on (65, 100, 1) }, true), (Rows { off (63, 0, 0), on (65, 100, 1) }));
    // The other way round, a key pressed under bypass is released after it, and the release ends
    // the note that was really sent.
    EXPECT_EQ (play ({ off (65, 0, 2) }, false), (Rows { off (65, 0, 2) }));
    EXPECT_TRUE (remapper.noteTablesAgree());
}

TEST (NoteRemapper, WhatABlockCannotCarryGoesFirstInTheNext)
{
    tonvale::NoteRemapper remapper;
    // At most four events leave in one block. The six presses below therefore split into four that
    // go out and two that wait.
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
    // The two waiting presses keep their order and velocities but move to position 0, ahead of the
    // new release at 3. Three events fit into the budget of four, so nothing is left over.
    EXPECT_EQ (rowsOf (remapper.endBlock()), (Rows { on (67, 5, 0), on (69, 6, 0), off (60, 0, 3) }));
    EXPECT_FALSE (remapper.hasCarried());
    EXPECT_TRUE (remapper.noteTablesAgree());

    // After a reset nothing waits and no key is held.
    remapper.beginBlock();
    for (const auto& event : full.events())
        remapper.add (event, cMajor);
    remapper.endBlock();
    // The block before left presses waiting and keys held. If either outlived the reset, the
    // releases below would produce events.
    remapper.reset();
    EXPECT_FALSE (remapper.hasCarried());
    const Block releases { off (60, 0, 0), off (69, 0, 0) };
    remapper.beginBlock();
    for (const auto& event : releases.events())
        remapper.add (event, cMajor);
    EXPECT_EQ (rowsOf (remapper.endBlock()), Rows {});
}

// The characters as bytes, without the zero that ends a string literal.
std::vector<std::uint8_t> bytesOf (std::string_view text) { return { text.begin(), text.end() }; }

// Texts that JUCE's MemoryBlock::toBase64Encoding wrote for these bytes.
TEST (Base64, WritesAndReadsTheFrameworksText)
{
    // The number before the dot is the byte count. Each character after it carries six bits,
    // lowest first, with '.' as 0 and 'A' as 1. For 0xFF, '+' gives 63 and 'C' gives 3, and 63 + 3
    // * 64 = 255.
    const std::pair<std::vector<std::uint8_t>, std::string> known[] {
        { {}, "0." },
        { { 0 }, "1..." },
        { { 0xFF }, "1.+C" },
        { bytesOf ("VC2!"), "4.VMjLg." },
        { bytesOf ("hello"), "5.nUFar8F" },
        { { 1, 2, 3, 4, 5 }, "5.AHv.DT." },
        { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255 }, "18..Df.CPPAFb.BInvBLzfCO.w+" },
    };
    for (const auto& [bytes, text] : known)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (tonvale::base64::encode (bytes), text);
        // The second argument is the largest size accepted. Passing the exact size shows that the
        // limit itself is still allowed.
        EXPECT_EQ (tonvale::base64::decode (text, bytes.size()), bytes);
        // The whole bytes that the characters can fill: seven characters for "hello" hold 42 bits,
        // and 42 / 8 gives 5.
        EXPECT_EQ (tonvale::base64::capacityOf (text), (text.size() - text.find ('.') - 1) * 6 / 8);
    }
}

TEST (Base64, ReadsAsTheFrameworkReadsAndRefusesSizesItWouldAllocate)
{
    // Characters beyond the alphabet's range are skipped, those within it
    // but not in it count as zero, a zero character ends the text, and bytes
    // that the characters do not reach are zero.
    EXPECT_EQ (tonvale::base64::decode ("5.n UF\na!r8F", 5), bytesOf ("hello"));
    // The length is given because the text holds a zero byte: nine characters, the zero and four
    // more make 14. Without it the view would end at the zero.
    EXPECT_EQ (tonvale::base64::decode (std::string_view ("5.nUFar8F\0AAAA", 14), 5), bytesOf ("hello"));
    // 'A' sets bit 0, ':' adds six zero bits, and the second 'A' sets bit 12, which is bit 4 of
    // the second byte, hence 16.
    EXPECT_EQ (tonvale::base64::decode ("2.A:A", 2), (std::vector<std::uint8_t> { 1, 16 }));
    EXPECT_EQ (tonvale::base64::decode ("4.A", 4), (std::vector<std::uint8_t> { 1, 0, 0, 0 }));
    // Two characters give 1 + 1 * 64 = 0x41, and the other two bytes stay zero. Blanks before the
    // count are skipped.
    EXPECT_EQ (tonvale::base64::decode (" \t3.AA", 3), (std::vector<std::uint8_t> { 0x41, 0, 0 }));
    EXPECT_EQ (tonvale::base64::decode ("-0.", 0), std::vector<std::uint8_t> {});

    // Refused, in this order: no dot, a negative count, a count far above the limit, and a count
    // just one above it. The limit is checked against the stated count, not against the characters
    // that follow.
    EXPECT_EQ (tonvale::base64::decode ("no dot", 100), std::nullopt);
    EXPECT_EQ (tonvale::base64::decode ("-1.AAAA", 100), std::nullopt);
    EXPECT_EQ (tonvale::base64::decode ("2147483647.AAAA", 100), std::nullopt);
    EXPECT_EQ (tonvale::base64::decode ("4.AAAA", 3), std::nullopt);
    // Capacity comes from the characters alone: four of them hold 24 bits, three bytes, whatever
    // the 9 in front says. Without a dot it is 0.
    EXPECT_EQ (tonvale::base64::capacityOf ("9.AAAA"), 3u);
    EXPECT_EQ (tonvale::base64::capacityOf ("AAAA"), 0u);
}

TEST (SavedBlob, FramesTheTextAndFindsItAgain)
{
    const auto blob = tonvale::state::frameText ("<a/>");
    // Four marker bytes, the text's length as four bytes with the lowest first, the text, and a
    // closing zero that the length does not count: 4 here, in a blob of 13 bytes.
    EXPECT_EQ (blob, (std::vector<std::uint8_t> { 'V', 'C', '2', '!', 4, 0, 0, 0, '<', 'a', '/', '>', 0 }));
    EXPECT_EQ (tonvale::state::textOfBlob (blob.data(), blob.size()), "<a/>");

    // A copy of the blob with another length in bytes 4 to 7, lowest first: 5000 is 0x1388 and is
    // written as 0x88, 0x13, 0, 0.
    const auto withLength = [&blob] (std::uint32_t length)
    {
        auto copy = blob;
        for (int i = 0; i < 4; ++i)
            copy[4 + (size_t) i] = static_cast<std::uint8_t> (length >> (8 * i));
        return copy;
    };
    // A length beyond the data is cut to what is there; a zero byte ends the text.
    const auto long_ = withLength (5000);
    EXPECT_EQ (tonvale::state::textOfBlob (long_.data(), long_.size()), "<a/>");
    const auto short_ = withLength (2);
    EXPECT_EQ (tonvale::state::textOfBlob (short_.data(), short_.size()), "<a");

    auto wrongMagic = blob;
    wrongMagic[3] = '?';
    const auto empty = tonvale::state::frameText ("");
    // Refused are no data at all, a bare header, a wrong marker, a length of zero, a length whose
    // top bit makes it negative as a signed number, and a framed empty text.
    const std::vector<std::vector<std::uint8_t>> refused { {},
                                                           std::vector<std::uint8_t> (blob.begin(), blob.begin() + 8),
                                                           wrongMagic,
                                                           withLength (0),
                                                           withLength (0x80000004u),
                                                           empty };
    for (const auto& bytes : refused)
        EXPECT_EQ (tonvale::state::textOfBlob (bytes.data(), bytes.size()), std::nullopt);
}

// Written back as juce::XmlElement writes a tree: names as they are, values
// escaped by name or code point, binary properties in the framework's base64.
TEST (StateElement, WritesWhatItReadOnOneLineWithTheFrameworksEscapes)
{
    // The name matches whatever its case. The declaration, the loose text and the comment are
    // dropped, and a line break inside a value becomes one space. "3.AA" is written as "3.AA.."
    // because three bytes need four characters, while "no dot" is not base64 and stays as it is.
    // The 'e' is spelled \x65 because a plain one would be read as part of the hex escape before
    // it.
    const auto read = tonvale::state::StateElement::read (
        "<?xml version=\"1.0\"?><TONVALE a=\"&amp;&lt;&gt;&quot;'&#10;&#9;x\r\ny\" "
        "gr\xc3\xb6\xc3\x9f\x65=\"\xc3\xa9&#x1F3B9;\" "
        "base64:b=\"3.AA\" base64:c=\"no dot\">text<c d=\"()[]{}|~$#@!?*%+=,;:/\\_-.\"/><!-- gone -->"
        "<e><f/></e></TONVALE>",
        "tonvale");
    ASSERT_TRUE (read.has_value());

    std::string written;
    read->writeTo (written);
    EXPECT_EQ (written,
               "<TONVALE a=\"&amp;&lt;&gt;&quot;'&#10;&#9;x y\" gr\xc3\xb6\xc3\x9f\x65=\"&#233;&#127929;\" "
               "base64:b=\"3.AA..\" base64:c=\"no dot\"><c d=\"()[]{}|~$#@!?*%+=,;:/\\_-.\"/><e><f/></e></TONVALE>");

    // Two kinds of refusal: a well-formed text with another root name, and one whose inner tag is
    // not closed.
    EXPECT_FALSE (tonvale::state::StateElement::read ("<Other/>", "tonvale").has_value());
    EXPECT_FALSE (tonvale::state::StateElement::read ("<Tonvale><a></Tonvale>", "tonvale").has_value());
}

TEST (StateDocument, ANewDocumentWritesWhatANewInstanceSaves)
{
    tonvale::state::StateDocument document;
    // Nothing was read into the document before, so the text consists of defaults. The 0 comes
    // back as editorWidth. The comparison is of whole strings, so order and spacing count too.
    const auto blob = document.write ({}, 0);
    EXPECT_EQ (tonvale::state::textOfBlob (blob.data(), blob.size()),
               std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tonvale editorWidth=\"0\">")
                   + tonvale::test::firstFourAmongDefaults ("0.0", "0.0", "0.0", "1.0") + "</Tonvale>");
}

TEST (StateDocument, ValuesReadAsTheFrameworkReadsThem)
{
    // Halves round to the even neighbour: 5.5 and 6.5 both give 6. Results are then held within 0
    // to 13. A number is read as far as it goes, so " 7abc" is 7 and "0x10" stops after its 0.
    // Text without a number and "nan" give 0; "1e999" overflows to infinity and lands on 13.
    const std::pair<const char*, int> scales[] {
        { "5", 5 },    { "5.49", 5 },  { "5.5", 6 },  { "6.5", 6 },   { "99", 13 }, { "-4", 0 },
        { "x", 0 },    { " 7abc", 7 }, { "1e1", 10 }, { "0x10", 0 },  { "nan", 0 }, { "-inf", 0 },
        { "INF", 13 }, { "+3", 3 },    { ".5e1", 5 }, { "12e-1", 1 }, { "", 0 },    { "1e999", 13 },
    };
    for (const auto& [text, value] : scales)
        EXPECT_EQ (tonvale::state::valueFromStateText (tonvale::Setting::scale, text), value) << text;

    // -2.5 rounds to the even -2. -3.5 would round to -4 and is held at -3, the lowest octave.
    EXPECT_EQ (tonvale::state::valueFromStateText (tonvale::Setting::octave, "-2.5"), -2);
    EXPECT_EQ (tonvale::state::valueFromStateText (tonvale::Setting::octave, "-3.5"), -3);
    EXPECT_EQ (tonvale::state::valueFromStateText (tonvale::Setting::octave, "nan"), 0);

    // An on/off setting is on from a half up, where a choice rounds half to
    // even: the float just below a half adds up to 1 with a half.
    const std::pair<const char*, int> toggles[] {
        { ".5", 1 },  { "0.5", 1 },  { "0.49999997", 1 }, { "0.4999999", 0 }, { "1.5", 1 },
        { "2.5", 1 }, { "-0.5", 0 }, { "0", 0 },          { "nan", 0 },       { "inf", 1 },
    };
    // Both kinds of on/off setting, the custom switch and one of the intervals, must follow the
    // same rule.
    for (const auto& [text, value] : toggles)
        for (const auto setting : { tonvale::Setting::custom, tonvale::intervalSetting (4) })
            EXPECT_EQ (tonvale::state::valueFromStateText (setting, text), value) << text;
}

} // namespace
