// SPDX-License-Identifier: GPL-3.0-or-later

#include "PluginProcessor.h"
#include "SavedState.h"
#include "SavedTexts.h"
#include "StateBlob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The trailing space is part of the saved bytes. Several tests compare a whole saved text with
// this string plus a root element, so dropping the space would fail each of them. It counts 39
// characters.
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

using tonvale::test::stateBlobHolding;

using tonvale::test::customDefaults;
using tonvale::test::switchDefaults;

// Puts the declaration before the root element, so the cases below mostly spell out the root. A
// caller that gives lengthField puts a length in the header that need not fit the text, such as 0
// or 5000; cases that need another declaration or none call stateBlobHolding themselves.
juce::MemoryBlock makeDocument (const std::string& rootElement, std::optional<juce::uint32> lengthField = {})
{
    return stateBlobHolding (declaration + rootElement, lengthField);
}

// Takes the text out of a blob by dropping the eight bytes before it (four of magic, four of
// length) and the zero byte after it. A blob of 728 bytes gives 728 - 9 = 719 characters. The
// length field is not consulted.
std::string textOf (const juce::MemoryBlock& blob)
{
    // The size is unsigned, so without this check a blob shorter than nine bytes would wrap the
    // subtraction round to a huge count and read far past the data.
    return blob.getSize() < 9 ? std::string()
                              : std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

// A state with all four settings whose "scale" child holds a chain of
// foreign elements, so that the deepest element sits at the given level (the
// root is level 1). Written as the framework writes it.
std::string nestedRoot (int levels, const std::string& appended = {})
{
    // The root, the PARAM and the innermost element take three levels, and the chain fills the
    // rest. For levels = 5 the chain is 2 and the text inside PARAM is <a><a><a/></a></a>, at
    // levels 3, 4 and 5. The clamp to 0 keeps a small level count from turning into a huge size_t.
    const auto chain = static_cast<size_t> (std::max (0, levels - 3));
    std::string scale = "<PARAM id=\"scale\" value=\"6.0\"/>";
    // With one or two levels the PARAM stays an empty element, since it is itself level 2.
    if (levels > 2)
    {
        scale = "<PARAM id=\"scale\" value=\"6.0\">";
        for (size_t i = 0; i < chain; ++i)
            scale += "<a>";
        scale += "<a/>";
        for (size_t i = 0; i < chain; ++i)
            scale += "</a>";
        scale += "</PARAM>";
    }
    // The values here are what the tests expect as { 9, 6, 1, -2, 31 }. The appended text goes
    // after the four parameters, where a save adds the entries that a state did not name, so the
    // same function builds both the input and the expected output.
    return "<Tonvale editorWidth=\"31\">" + scale
           + "<PARAM id=\"root\" value=\"9.0\"/><PARAM id=\"layout\" value=\"1.0\"/>"
             "<PARAM id=\"octave\" value=\"-2.0\"/>"
           + appended + "</Tonvale>";
}

// Elements nested to the given depth, as one entity's name.
std::string nestedEntity (int levels)
{
    // Two levels give "&<a><a></a></a>;". The ampersand opens a reference and the semicolon ends
    // it, so the tags in between stand where a name belongs.
    std::string text = "&";
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + ";";
}

// Zero or fewer times gives an empty string. The length grows by the size of the text each time,
// so two bytes repeated 40 times make 80.
std::string repeated (const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// A root holding the given number of names: itself, its width and one
// attribute for each of the rest.
std::string rootWithNames (int names)
{
    std::string root = "<Tonvale editorWidth=\"32\"";
    // Counting starts at 2 because the tag and editorWidth are already two names. For names = 4
    // the loop adds n2 and n3, which makes four different names. A count below 2 still yields
    // those first two.
    for (int i = 2; i < names; ++i)
        root += " n" + std::to_string (i) + "=\"\"";
    return root + "/>";
}

// Whether the reader accepts the root in a document and builds the tree that
// the framework's reader and tree builder build from the same text. Written
// out, the trees show their types, their properties in order and which of
// them are binary.
::testing::AssertionResult readsAsTheFrameworkBuilds (const std::string& root)
{
    const auto text = declaration + root;
    const auto blob = stateBlobHolding (text);
    // The tag is passed as "Tonvale", yet a root written TONVALE is also expected to be read, as
    // one of the texts below shows.
    const auto restored = tonvale::state::read (blob.getData(), static_cast<int> (blob.getSize()), "Tonvale");
    if (! restored.has_value())
        return ::testing::AssertionFailure() << "refused " << root;

    // The same text goes to the framework, without the header and the final zero byte. fromUTF8
    // takes a count of bytes, which is what size() gives, so characters beyond ASCII are not cut
    // short.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    // Keeps a text that the framework cannot parse from being dereferenced as a null pointer, and
    // names the side that refused it.
    if (xml == nullptr)
        return ::testing::AssertionFailure() << "the framework refused " << root;

    // Both trees go through the same writer, so a difference in the strings comes from the trees
    // and not from how they were written out.
    const auto ours = restored->tree.toXmlString(), theirs = juce::ValueTree::fromXml (*xml).toXmlString();
    if (ours != theirs)
        return ::testing::AssertionFailure() << "read " << root << " as\n"
                                             << ours << "but the framework built\n"
                                             << theirs;
    return ::testing::AssertionSuccess();
}

// Plain values, not the 0 to 1 values a host sees. Tests fill it with braces, so the order of the
// fields matters: { 4, 3, 2, 2, 555 } is root 4, scale 3, layout 2, octave 2 and width 555.
// Swapping two fields would still compile and would change the meaning of each such list.
struct Settings
{
    int root, scale, layout, octave, editorWidth;

    // EXPECT_EQ compares through this. A field added to the struct must be added here and in the
    // output operator, or a difference in it would go unnoticed.
    bool operator== (const Settings& o) const
    {
        return root == o.root && scale == o.scale && layout == o.layout && octave == o.octave
               && editorWidth == o.editorWidth;
    }
};

// GoogleTest finds this operator and prints the settings with it when a comparison fails, instead
// of their raw bytes.
std::ostream& operator<< (std::ostream& os, const Settings& s)
{
    return os << "root " << s.root << ", scale " << s.scale << ", layout " << s.layout << ", octave " << s.octave
              << ", width " << s.editorWidth;
}

// GoogleTest makes a new fixture for each test, so each TEST_F starts with its own processor at
// the values SetUp applies, and nothing carries over from one test to the next.
class State : public ::testing::Test
{
protected:
    // Away from every default, so that a reset would show.
    void SetUp() override { apply ({ 4, 3, 2, 2, 555 }); }

    // The four parameters go through the host's route, while the width is a member of the
    // processor and is assigned directly.
    void apply (const Settings& s)
    {
        setPlain (*processor.rootParam, s.root);
        setPlain (*processor.scaleParam, s.scale);
        setPlain (*processor.layoutParam, s.layout);
        setPlain (*processor.octaveParam, s.octave);
        processor.editorWidth = s.editorWidth;
    }

    // Reads the live values back in the order of the struct. The custom scale and the switch keys
    // are not covered, which is why tests that must see no change at all also compare the bytes of
    // save().
    Settings settings() const
    {
        return { processor.rootParam->getIndex(),
                 processor.scaleParam->getIndex(),
                 processor.layoutParam->getIndex(),
                 processor.octaveParam->get(),
                 processor.editorWidth.load() };
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    void restore (const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    // setValueNotifyingHost wants a value from 0 to 1, so the plain one is converted first. For
    // the scale, whose last index is 13, 13 becomes 1.0. Passing the plain value straight on would
    // not select that step.
    static void setPlain (juce::RangedAudioParameter& parameter, int value)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (value)));
    }

    TonvaleProcessor processor;
};

TEST (SavedState, WorkedExampleByteForByte)
{
    // A processor of its own instead of the fixture's, so that the parameters not set here are at
    // their defaults, as the expected text requires.
    TonvaleProcessor processor;
    processor.layoutParam->setValueNotifyingHost (processor.layoutParam->convertTo0to1 (1.0f));
    processor.octaveParam->setValueNotifyingHost (processor.octaveParam->convertTo0to1 (-1.0f));
    processor.rootParam->setValueNotifyingHost (processor.rootParam->convertTo0to1 (2.0f));
    processor.scaleParam->setValueNotifyingHost (processor.scaleParam->convertTo0to1 (5.0f));
    processor.editorWidth = 700;

    // The block starts with three zero bytes. Had the processor appended to it instead of
    // replacing it, the size would come to 731 and the magic would not be at the front.
    juce::MemoryBlock blob (3, true); // whatever was in it goes
    processor.getStateInformation (blob);

    // The helper takes its values in the order layout, octave, root, scale, which is not the order
    // of Settings.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tonvale editorWidth=\"700\">"
                                 + tonvale::test::firstFourAmongDefaults ("1.0", "-1.0", "2.0", "5.0") + "</Tonvale>";
    ASSERT_EQ (expected.size(), 719u);
    // 4 bytes of magic, 4 of length, 719 of text and 1 zero byte make 728. This is an ASSERT
    // because the checks below read up to index 727.
    ASSERT_EQ (blob.getSize(), 728u);

    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length counts the text without the zero byte after it. 719 is 0x2CF, stored with the low
    // byte first as CF 02 00 00.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), 719u);
    EXPECT_EQ (textOf (blob), expected);
    EXPECT_EQ (bytes[727], 0);
}

// Well-formed text that the framework's own reader reads as XML says: the
// tree built from it must be the one the framework's tree builder makes.
TEST (SavedState, ReadsTheTreeTheFrameworkBuildsFromWellFormedText)
{
    // Bytes, 0xff among them: char is unsigned on arm64.
    const unsigned char binary[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xff };
    // The encoding begins with the number of bytes and a dot, here "18.", and then needs 24
    // characters, since 18 bytes are 144 bits at 6 bits each.
    const auto encoded = juce::MemoryBlock (binary, sizeof (binary)).toBase64Encoding().toStdString();

    // The roots cover a plain state, a tag in capitals with prefixed names and character
    // references, base64 properties, text and comments between elements, and the deepest nesting
    // allowed. Among the base64 ones are a block of no bytes and a value without a dot, which
    // stays text.
    const std::string roots[] {
        "<Tonvale editorWidth=\"700\"><PARAM id=\"layout\" value=\"1.0\"/><PARAM id=\"octave\" value=\"-1.0\"/>"
        "<PARAM id=\"root\" value=\"2.0\"/><PARAM id=\"scale\" value=\"5.0\"/></Tonvale>",
        "<TONVALE a=\"1\"><x:y z.w=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"><deep><deeper k='v'/></deep></x:y>"
        "<PARAM id=\"root\" value=\"x\"/></TONVALE>",
        "<Tonvale base64:blob=\"" + encoded + "\" base64:empty=\"0.\" base64:odd=\"2.!!A@@A\" base64:text=\"nodot\"/>",
        "<Tonvale b=\"&#x1F3B9; &#233;\">text<!-- comment --><![CDATA[<a/>]]><c/>more<d e=\"\"/></Tonvale>",
        nestedRoot (tonvale::state::maxNesting),
    };

    for (const auto& root : roots)
        EXPECT_TRUE (readsAsTheFrameworkBuilds (root));
}

// Reads one after another whose names share lengths and letters, short and
// long: a name met in one read must never stand for another in a later one.
TEST (SavedState, NamesFromEarlierReadsNeverStandForOthers)
{
    // A fixed seed gives the same names and documents on each run, so a failure can be repeated.
    juce::Random random (20261213);
    std::vector<std::string> names;
    for (int length = 1; length <= 30; ++length)
    {
        for (int i = 0; i < 12; ++i)
        {
            std::string name;
            // Four letters in two cases give many names that differ in one letter or just in case,
            // which a lookup that compared length or part of a name would confuse.
            for (int c = 0; c < length; ++c)
                name += "abAB"[random.nextInt (4)];
            // Duplicates are dropped. At length 1 there are just four possible names, so twelve
            // draws keep at most four.
            if (std::find (names.begin(), names.end(), name) == names.end())
                names.push_back (name);
        }
    }

    for (int read = 0; read < 200; ++read)
    {
        std::string root = "<Tonvale";
        std::vector<std::string> used;
        // Draws 0 to 11 attributes; a name already used is skipped, so the root may end up with
        // fewer.
        for (int i = random.nextInt (12); --i >= 0;)
        {
            const auto& name = names[static_cast<size_t> (random.nextInt (static_cast<int> (names.size())))];
            // An element that names an attribute twice is not well-formed and would be refused, so
            // a repeated draw is left out.
            if (std::find (used.begin(), used.end(), name) != used.end())
                continue;
            used.push_back (name);
            root += " " + name + "=\"" + std::to_string (read) + "\"";
        }
        root += ">";
        for (int i = random.nextInt (4); --i >= 0;)
        {
            // Children may repeat a name already used, as a tag and as an attribute, because only
            // attributes of one element have to differ.
            const auto& name = names[static_cast<size_t> (random.nextInt (static_cast<int> (names.size())))];
            root += "<" + name + " " + name + "=\"\"/>";
        }
        root += "</Tonvale>";

        // The reads share one process, and a wrong name may surface many reads after the one that
        // caused it. Stopping at the first failure shows where the trees first differ.
        ASSERT_TRUE (readsAsTheFrameworkBuilds (root));
    }
}

TEST (SavedState, NewInstanceSavesDefaultsAndNoWidth)
{
    TonvaleProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // The helper's order makes these layout 0, octave 0, root 0 and scale 1. A width that was
    // never set is still written, as 0.
    EXPECT_EQ (textOf (blob),
               std::string (declaration) + "<Tonvale editorWidth=\"0\">"
                   + tonvale::test::firstFourAmongDefaults ("0.0", "0.0", "0.0", "1.0") + "</Tonvale>");
}

TEST_F (State, SavingIsRepeatableAndRestoreReturnsToTheSameBytes)
{
    const auto first = save();
    // Saving twice without a change must give the same bytes, which also shows that saving does
    // not alter the state.
    EXPECT_EQ (save(), first);

    apply ({ 11, 13, 0, -3, 1240 });
    // Shows that the saved bytes follow the settings. Without this check, a save that ignored them
    // would pass the comparison after the restore.
    EXPECT_NE (save(), first);

    restore (first);
    EXPECT_EQ (settings(), (Settings { 4, 3, 2, 2, 555 }));
    EXPECT_EQ (save(), first);
}

// The name goes into the trace, so a failure says which blob was let through.
struct RejectedCase
{
    const char* what;
    juce::MemoryBlock blob;
};

TEST_F (State, RejectedBlobsChangeNothing)
{
    // Width 812 and root 1 both differ from the fixture's 555 and 4, so a blob that was applied
    // even in part would show in the settings.
    const std::string valid = "<Tonvale editorWidth=\"812\"><PARAM id=\"root\" value=\"1.0\"/></Tonvale>";
    const auto validBlob = makeDocument (valid);

    auto swappedMagic = validBlob;
    // Overwrites the four magic bytes and leaves the length and the text as they were, so the
    // magic alone is the reason to refuse the blob.
    std::memcpy (swappedMagic.getData(), "!2CV", 4);

    juce::MemoryBlock fuzzFinding;
    {
        // The stream may reserve more than it has written and trims the block when it is
        // destroyed. The braces end its life before the block's size is used.
        juce::MemoryOutputStream decoded (fuzzFinding, false);
        juce::Base64::convertFromBase64 (decoded, "PGEgYj0i//8+qT1hR/8+");
    }

    // Each entry is a whole blob. The string that starts with a zero byte is given its length, 27,
    // because a constructor taking a plain C string would stop at once. The cases one past
    // maxNesting and one past maxNames have partners exactly at the bound among the accepted
    // blobs, so moving either comparison by one fails a test. "9.AAAA" claims nine bytes, but four
    // characters hold 24 bits, which is three bytes.
    const RejectedCase cases[] {
        { "no data", {} },
        { "eight bytes", juce::MemoryBlock (validBlob.getData(), 8) },
        { "magic in another order", swappedMagic },
        { "length 0", makeDocument (valid, 0u) },
        { "length with its top bit set", makeDocument (valid, 0x80000000u | (juce::uint32) valid.size()) },
        { "empty text", stateBlobHolding ("") },
        { "text cut short by a zero byte", stateBlobHolding (std::string ("\0<Tonvale editorWidth=\"9\"/>", 27)) },
        { "malformed XML", makeDocument ("<Tonvale editorWidth=\"812\"><PARAM id=\"root\" value=\"1.0\"/>") },
        { "not XML at all", stateBlobHolding ("hello") },
        { "a foreign root tag",
          makeDocument ("<Other editorWidth=\"812\"><PARAM id=\"root\" value=\"1.0\"/></Other>") },
        { "invalid UTF-8 inside a good document",
          makeDocument ("<Tonvale editorWidth=\"812\"><PARAM id=\"root\" value=\"1.0\"/>\xff\xfe</Tonvale>") },
        { "a lone lead byte at the end", makeDocument ("<Tonvale editorWidth=\"812\"/>\xe2") },
        // Not well-formed: an element names an attribute once.
        { "an attribute given twice",
          makeDocument (
              "<Tonvale editorWidth=\"0\"><PARAM id=\"octave\" value=\".00cale\" value=\"1.0\"/></Tonvale>") },
        { "an identifier given twice",
          makeDocument (
              "<Tonvale editorWidth=\"0\"><PARAM id=\"octave\" val=\"0.0\" id=\"scale\" value=\"1.0\"/></Tonvale>") },
        // Our states hold no processing instruction past the declaration.
        { "a processing instruction followed by text inside an element",
          makeDocument ("<Tonvale editorWidth=\"9\"><PARAM id=\"root\" value=\"1.0\"/><?x?>y</Tonvale>") },
        { "the fuzzer's hang", stateBlobHolding ("<?<PR\"?> <i><PA0\"><?PArWR\"?>>-N") },
        { "the width given twice", makeDocument ("<Tonvale editorWidth=\"700\" editorWidth=\"800\"/>") },
        // Each of the framework's readers, builders and writers recurses once
        // per level, and a host restores on threads with small stacks.
        { "200,000 levels of elements", makeDocument (nestedRoot (200000)) },
        { "one level past the bound", makeDocument (nestedRoot (tonvale::state::maxNesting + 1)) },
        // Not well-formed: an entity that no document type declares.
        { "deep elements inside an entity's name",
          makeDocument ("<Tonvale editorWidth=\"1\">" + nestedEntity (30) + "</Tonvale>") },
        { "a document type, whose entities could hide elements",
          stateBlobHolding ("<?xml version=\"1.0\"?><!DOCTYPE Tonvale [<!ENTITY e \"<a><a/></a>\">]>"
                            "<Tonvale editorWidth=\"1\">&e;</Tonvale>") },
        // Every name is pooled for good, at a cost that grows with their square.
        { "one name too many", makeDocument (rootWithNames (tonvale::state::maxNames + 1)) },
        // Not well-formed, and costly for a lenient reader that looks for their ends.
        { "a megabyte of ampersands",
          makeDocument ("<Tonvale editorWidth=\"1\">" + std::string (1 << 20, '&') + "</Tonvale>") },
        // Not well-formed; a lenient reader stepped past the end of the text here.
        { "a hexadecimal character cut off by the end", makeDocument ("<Tonvale editorWidth=\"1\">&#x") },
        { "a hexadecimal character cut off inside an attribute", makeDocument ("<Tonvale editorWidth=\"&#x") },
        { "shallow elements inside an entity's name",
          makeDocument ("<Tonvale editorWidth=\"7\">" + nestedEntity (2) + "</Tonvale>") },
        // Overlong UTF-8 forms, which JUCE's own UTF-8 checks let through.
        { "overlong forms inside the root",
          makeDocument ("<Tonvale editorWidth=\"1\">" + repeated ("\xc1\xbb", 40) + "</Tonvale>") },
        { "an overlong form after a two-byte character",
          makeDocument ("<Tonvale editorWidth=\"1\" a=\"\xc4\x9e\xc1\xbb\"/>") },
        { "an overlong slash in a closing tag", makeDocument ("<Tonvale editorWidth=\"1\"><\xc0\xafTonvale>") },
        { "a declared encoding does not make other bytes UTF-8",
          stateBlobHolding ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Tonvale editorWidth=\"1\" a=\"\xe9\"/>") },
        { "a document type without entities", stateBlobHolding ("<!DOCTYPE Tonvale><Tonvale editorWidth=\"1\"/>") },
        { "a processing instruction after the root", makeDocument ("<Tonvale editorWidth=\"1\"/><?x y?>") },
        { "text after the root", makeDocument ("<Tonvale editorWidth=\"1\"/>x") },
        { "white space before the declaration",
          stateBlobHolding (std::string (" ") + declaration + "<Tonvale editorWidth=\"1\"/>") },
        { "an entity in capitals", makeDocument ("<Tonvale editorWidth=\"1\" a=\"&AMP;\"/>") },
        { "a character that XML does not allow", makeDocument ("<Tonvale editorWidth=\"1\" a=\"&#1;\"/>") },
        // The framework sizes a "base64:" value's block by the number before its dot.
        { "a negative base64 size", makeDocument ("<Tonvale editorWidth=\"1\" base64:a=\"-1.AAAA\"/>") },
        { "a base64 size of two gigabytes",
          makeDocument ("<Tonvale editorWidth=\"1\" base64:a=\"2147483647.AAAA\"/>") },
        { "a base64 size larger than its characters",
          makeDocument ("<Tonvale editorWidth=\"1\" base64:a=\"9.AAAA\"/>") },
        { "a property given as text and as base64",
          makeDocument ("<Tonvale editorWidth=\"1\"><PARAM id=\"root\" base64:id=\"1.AA\" value=\"3.0\"/></Tonvale>") },
        { "a base64 property without a name", makeDocument ("<Tonvale editorWidth=\"1\" base64:=\"1.AA\"/>") },
        // Found by fuzzing: the framework's number reader adds up an
        // exponent's digits in an int.
        { "a value whose exponent overflows the number reader",
          makeDocument ("<Tonvale editorWidth=\"1\"><PARAM id=\"root\" value=\"7E0077777777777\"/></Tonvale>") },
    };

    // A blob found by fuzzing, whose text made JUCE's UTF-8 decoding read
    // past its end.
    const auto rawFinding = stateBlobHolding (fuzzFinding.getData(), fuzzFinding.getSize());

    // Taken once, before the first case. Since no blob may change anything, the same bytes hold
    // for the whole loop and for the two findings after it.
    const auto before = save();
    const auto settingsBefore = settings();

    // Nothing is reset between cases, so one blob that is wrongly applied can make later ones fail
    // too. The first trace printed is the one to look at.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (c.blob);
        EXPECT_EQ (settings(), settingsBefore);
        // Catches what settings() cannot see, such as foreign properties or children taken into
        // the state and written again by the next save.
        EXPECT_EQ (save(), before);
    }

    // Goes in as raw bytes with a header around them and no declaration before them.
    restore (rawFinding);
    EXPECT_EQ (settings(), settingsBefore);
    EXPECT_EQ (save(), before);

    // A whole blob found by fuzzing: text holding elements inside an
    // entity's name, within the bounds, which a lenient reader read.
    juce::MemoryBlock entityFinding;
    {
        juce::MemoryOutputStream decoded (entityFinding, false);
        juce::Base64::convertFromBase64 (
            decoded,
            "VkMyIVaAAAA8VG9udmFsZSBlZGl0b3JXaWR0aD0iNSI+JjxhPjxiIHg9IjEiLz5pZHRoPSI1Ij4mPGE+PGIgeD0iMSIvPjwvYT47PFBBUk"
            "FBUkFNIGlkPU0gaWQ9Im9jdGF2ZSJWIEN2ZHRoPSI1Ij4mPGE+PGIgeD0iMSIvPjwvYT48L2E+OzxQQVJBQVJBTSBpZD1NIGlkPSJvY3Rh"
            "dmUiViBDdmR0aD0iNSI+JjxhPjxiIHg9IjEiLz48L2E+OzxQQVJBTSBpZD0ib2N0YXZlIiB2YWx1ZT0lIjAuMCIvMD48L1Qiby8+PG5mYW"
            "xlPgAvVG9udmFsZT4A");
    }
    // A string that failed to decode would leave a block too short to hold any text, which would
    // be refused for its size and let the test pass without trying the text.
    ASSERT_GT (entityFinding.getSize(), 9u);
    restore (entityFinding);
    EXPECT_EQ (settings(), settingsBefore);
    EXPECT_EQ (save(), before);
}

// The expected settings are those right after the restore. An empty savedAgain means that the next
// save is not compared with a given text.
struct AcceptedCase
{
    const char* what;
    juce::MemoryBlock blob;
    Settings expected;
    std::string savedAgain; // the root element written by the next save
};

TEST_F (State, AcceptedOdditiesAndWhatTheyLeave)
{
    // Its values are read back as { 2, 5, 1, -1 } in the order of Settings, each different from
    // the fixture's 4, 3, 2, 2.
    const std::string allFour = "<PARAM id=\"layout\" value=\"1.0\"/><PARAM id=\"octave\" value=\"-1.0\"/>"
                                "<PARAM id=\"root\" value=\"2.0\"/><PARAM id=\"scale\" value=\"5.0\"/>";
    const std::string current = "<PARAM id=\"layout\" value=\"2.0\"/><PARAM id=\"octave\" value=\"2.0\"/>"
                                "<PARAM id=\"root\" value=\"4.0\"/><PARAM id=\"scale\" value=\"3.0\"/>";
    const std::string complete = "<Tonvale editorWidth=\"700\">" + allFour + "</Tonvale>";
    // A state that names the first four and not the custom scale is saved
    // again with the custom scale appended, off, with the notes it held, and
    // the switch keys off.
    const std::string appended = std::string (customDefaults) + switchDefaults;
    const std::string savedComplete = "<Tonvale editorWidth=\"700\">" + allFour + appended + "</Tonvale>";

    // Binary properties are written as base64, after the number of bytes.
    const char binary[] = { 1, 2, 3, 4, 5 };
    // Five bytes give "5." and seven characters, since 40 bits need seven groups of six.
    const std::string encoded = juce::MemoryBlock (binary, sizeof (binary)).toBase64Encoding().toStdString();
    const std::string withBinary =
        "<Tonvale editorWidth=\"700\" base64:blob=\"" + encoded + "\">" + allFour + "</Tonvale>";

    // A parameter that a state does not name keeps the current value, so many expected values are
    // simply the fixture's. Numbers are fitted to the parameter: scale 99.0 ends at the last
    // index, 13, and 6.6 rounds to 7. The width is not limited, so -40 and 5000 stand.
    // "1e0000000001" reads as 10, so leading zeros in an exponent are no reason to refuse a value.
    // Entries in the state keep their order when saved again, and the missing ones come after
    // them.
    const AcceptedCase cases[] {
        { "a length larger than the data", makeDocument (complete, 5000u), { 2, 5, 1, -1, 700 }, savedComplete },
        { "a root tag in capitals",
          makeDocument ("<TONVALE editorWidth=\"700\">" + allFour + "</TONVALE>"),
          { 2, 5, 1, -1, 700 },
          "<TONVALE editorWidth=\"700\">" + allFour + appended + "</TONVALE>" },
        { "width abc",
          makeDocument ("<Tonvale editorWidth=\"abc\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 0 },
          {} },
        { "width with a space and units",
          makeDocument ("<Tonvale editorWidth=\" 812px\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 812 },
          {} },
        { "negative width",
          makeDocument ("<Tonvale editorWidth=\"-40\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, -40 },
          {} },
        { "huge width",
          makeDocument ("<Tonvale editorWidth=\"5000\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 5000 },
          {} },
        { "no width: the current one stands",
          makeDocument ("<Tonvale foo=\"x\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 555 },
          "<Tonvale foo=\"x\" editorWidth=\"555\">" + allFour + appended + "</Tonvale>" },
        { "a width attribute in other case is not the width",
          makeDocument ("<Tonvale EditorWidth=\"9\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 555 },
          {} },
        { "scale beyond the catalogue",
          makeDocument ("<Tonvale editorWidth=\"1\"><PARAM id=\"scale\" value=\"99.0\"/></Tonvale>"),
          { 4, 13, 2, 2, 1 },
          "<Tonvale editorWidth=\"1\"><PARAM id=\"scale\" value=\"13.0\"/>" + std::string (customDefaults)
              + "<PARAM id=\"layout\" value=\"2.0\"/><PARAM id=\"octave\" value=\"2.0\"/>"
                "<PARAM id=\"programs\" value=\"0.0\"/><PARAM id=\"root\" value=\"4.0\"/>"
                "<PARAM id=\"switches\" value=\"0.0\"/><PARAM id=\"zone\" value=\"1.0\"/></Tonvale>" },
        { "scale between steps",
          makeDocument ("<Tonvale editorWidth=\"1\"><PARAM id=\"scale\" value=\"6.6\"/></Tonvale>"),
          { 4, 7, 2, 2, 1 },
          {} },
        { "values that are not numbers read as 0, a missing value as the default",
          makeDocument ("<Tonvale editorWidth=\"1\"><PARAM id=\"root\" value=\"x\"/><PARAM id=\"scale\"/></Tonvale>"),
          { 0, 1, 2, 2, 1 },
          {} },
        { "no PARAM children: every parameter keeps its value",
          makeDocument ("<Tonvale editorWidth=\"3\"/>"),
          { 4, 3, 2, 2, 3 },
          "<Tonvale editorWidth=\"3\">" + tonvale::test::firstFourAmongDefaults ("2.0", "2.0", "4.0", "3.0")
              + "</Tonvale>" },
        { "children in another order, and an unknown child, saved as they came",
          makeDocument ("<Tonvale editorWidth=\"9\"><PARAM id=\"scale\" value=\"0.0\"/><Extra a=\"1\"><b/></Extra>"
                        "<PARAM id=\"root\" value=\"11.0\"/><PARAM id=\"octave\" value=\"-3.0\"/>"
                        "<PARAM id=\"layout\" value=\"0.0\"/><PARAM id=\"tempo\" value=\"120.0\"/></Tonvale>"),
          { 11, 0, 0, -3, 9 },
          "<Tonvale editorWidth=\"9\"><PARAM id=\"scale\" value=\"0.0\"/><Extra a=\"1\"><b/></Extra>"
          "<PARAM id=\"root\" value=\"11.0\"/><PARAM id=\"octave\" value=\"-3.0\"/>"
          "<PARAM id=\"layout\" value=\"0.0\"/><PARAM id=\"tempo\" value=\"120.0\"/>"
              + appended + "</Tonvale>" },
        { "elements as deep as the bound",
          makeDocument (nestedRoot (tonvale::state::maxNesting)),
          { 9, 6, 1, -2, 31 },
          nestedRoot (tonvale::state::maxNesting, appended) },
        { "as many names as the bound",
          makeDocument (rootWithNames (tonvale::state::maxNames)),
          { 4, 3, 2, 2, 32 },
          {} },
        { "the later of two children for one parameter wins",
          makeDocument (
              "<Tonvale editorWidth=\"9\"><PARAM id=\"root\" value=\"1.0\"/><PARAM id=\"root\" value=\"7.0\"/>"
              "</Tonvale>"),
          { 7, 3, 2, 2, 9 },
          {} },
        { "a byte order mark",
          stateBlobHolding ("\xef\xbb\xbf" + std::string (declaration) + complete),
          { 2, 5, 1, -1, 700 },
          savedComplete },
        { "text, comments and character data between elements are ignored",
          makeDocument ("<Tonvale editorWidth=\"700\">some text<!-- <PARAM id=\"root\" value=\"9.0\"/> -->"
                        "<![CDATA[<PARAM id=\"root\" value=\"9.0\"/>]]>"
                        + allFour + "&amp;&#60;tail</Tonvale><!-- after -->"),
          { 2, 5, 1, -1, 700 },
          savedComplete },
        { "a processing instruction before the root",
          makeDocument ("<?app keep?><Tonvale editorWidth=\"700\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 700 },
          savedComplete },
        { "another declared encoding over ASCII text",
          stateBlobHolding ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Tonvale editorWidth=\"700\">" + allFour
                            + "</Tonvale>"),
          { 2, 5, 1, -1, 700 },
          savedComplete },
        { "single quotes and spaces around the equals sign",
          makeDocument ("<Tonvale editorWidth = '700' >" + allFour + "</Tonvale >"),
          { 2, 5, 1, -1, 700 },
          savedComplete },
        { "a value with an exponent",
          makeDocument ("<Tonvale editorWidth=\"1\"><PARAM id=\"root\" value=\"1e0000000001\"/></Tonvale>"),
          { 10, 3, 2, 2, 1 },
          {} },
        { "a width with a plus sign", makeDocument ("<Tonvale editorWidth=\"+640\"/>"), { 4, 3, 2, 2, 640 }, {} },
        { "a width after a space and a tab given as references",
          makeDocument ("<Tonvale editorWidth=\"&#32;&#9;64\"/>"),
          { 4, 3, 2, 2, 64 },
          {} },
        // XML reads a literal tab or line end in an attribute as a space.
        { "line ends in attribute values",
          makeDocument ("<Tonvale editorWidth=\"700\" note=\"a&#10;b\" other=\"c\r\nd\te\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 700 },
          "<Tonvale editorWidth=\"700\" note=\"a&#10;b\" other=\"c d e\">" + allFour + appended + "</Tonvale>" },
        { "names and values beyond ASCII",
          makeDocument ("<Tonvale editorWidth=\"700\" gr\xc3\xb6\xc3\x9f\x65=\"\xc3\xbc&#x1F3B9;\">" + allFour
                        + "</Tonvale>"),
          { 2, 5, 1, -1, 700 },
          "<Tonvale editorWidth=\"700\" gr\xc3\xb6\xc3\x9f\x65=\"&#252;&#127929;\">" + allFour + appended
              + "</Tonvale>" },
        { "a binary property",
          makeDocument (withBinary),
          { 2, 5, 1, -1, 700 },
          "<Tonvale editorWidth=\"700\" base64:blob=\"" + encoded + "\">" + allFour + appended + "</Tonvale>" },
        { "a base64 name whose value has no dot stays text",
          makeDocument ("<Tonvale editorWidth=\"700\" base64:x=\"abc\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 700 },
          "<Tonvale editorWidth=\"700\" base64:x=\"abc\">" + allFour + appended + "</Tonvale>" },
    };

    // The state that SetUp left, kept so that each case can start from it.
    const auto baseline = save();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Several cases expect values that the blob does not name to stay as they are, so what the
        // case before left must be undone first.
        restore (baseline);
        // If the baseline did not come back, the expectations below would mean nothing, so the
        // test stops here.
        ASSERT_EQ (settings(), (Settings { 4, 3, 2, 2, 555 }));

        restore (c.blob);
        EXPECT_EQ (settings(), c.expected);
        // Cases without a text are checked by their settings and by the round trip below.
        if (! c.savedAgain.empty())
        {
            EXPECT_EQ (textOf (save()), declaration + c.savedAgain);
        }

        // Whatever was accepted saves and restores to the same bytes.
        const auto saved = save();
        // What a save writes is already fitted, so reading it must change nothing more. Scale 99.0
        // is written as 13.0 and has to stay 13.0 on the next save.
        restore (saved);
        EXPECT_EQ (textOf (save()), textOf (saved));
    }
}

// A state saved before the custom scale names the first four and not it: it
// plays its Scale, whatever played before.
TEST_F (State, AStateFromBeforeTheCustomScalePlaysItsScale)
{
    // Both are switched away from the saved defaults, so the checks below can tell a value that
    // was reset from one that was left alone.
    processor.customParam->setValueNotifyingHost (1.0f);
    processor.intervalParams[0]->setValueNotifyingHost (1.0f);
    restore (makeDocument ("<Tonvale editorWidth=\"700\"><PARAM id=\"layout\" value=\"1.0\"/>"
                           "<PARAM id=\"octave\" value=\"-1.0\"/><PARAM id=\"root\" value=\"2.0\"/>"
                           "<PARAM id=\"scale\" value=\"5.0\"/></Tonvale>"));
    // The state names the scale but not the custom scale, and that combination turns the custom
    // scale off.
    EXPECT_FALSE (processor.customParam->get());
    // Index 5 of the catalogue. The names are C strings, so STREQ compares their characters where
    // EXPECT_EQ would compare pointers.
    EXPECT_STREQ (processor.getScale().name, "Mixolydian");
    EXPECT_TRUE (processor.intervalParams[0]->get()) << "the custom scale's notes stay as they were";

    // One that names neither leaves both as they are.
    processor.customParam->setValueNotifyingHost (1.0f);
    // Names the root and neither the scale nor the custom scale, so there is no reason to leave
    // the custom scale. The line before had to turn it on again because the first restore turned
    // it off.
    restore (makeDocument ("<Tonvale editorWidth=\"700\"><PARAM id=\"root\" value=\"3.0\"/></Tonvale>"));
    EXPECT_TRUE (processor.customParam->get());
}

// What 1.1.0 saved of a state with a custom scale (tests/fixtures): it kept
// the entries it did not know, so the custom scale comes back.
TEST_F (State, ACustomScaleComesBackFromAStateThat110SavedAgain)
{
    juce::MemoryBlock blob;
    // The macro is a string literal that the compiler joins with the path. A file that cannot be
    // loaded ends the test here, before an empty blob could be mistaken for a refused one.
    ASSERT_TRUE (juce::File (TONVALE_FIXTURES_DIR "/custom-scale-through-1.1.0/state.bin").loadFileAsData (blob));
    // Saved before the switch keys: it opens with them off, whatever played.
    processor.switchesParam->setValueNotifyingHost (1.0f);
    processor.programsParam->setValueNotifyingHost (1.0f);
    // Zone 5 differs from the default of 1 that is expected after the restore, as the two switches
    // above differ from off.
    processor.zoneParam->setValueNotifyingHost (processor.zoneParam->convertTo0to1 (5.0f));
    restore (blob);
    EXPECT_FALSE (processor.switchesParam->get());
    EXPECT_FALSE (processor.programsParam->get());
    EXPECT_EQ (processor.zoneParam->get(), 1);

    const auto now = processor.getSettings();
    EXPECT_EQ (now.root, 2);
    // Index 0 is still what the state holds for the scale, but with custom on the pitch set comes
    // from the custom scale's notes.
    EXPECT_EQ (now.scale, 0);
    EXPECT_TRUE (now.custom);
    // One bit for each semitone above the root. 0x6CD is 0110 1100 1101 in binary, so bits 0, 2,
    // 3, 6, 7, 9 and 10 are set, which are the seven steps of the scale named in the next check.
    EXPECT_EQ (now.getPitchSet(), 0x6CD);
    EXPECT_STREQ (processor.getScale().name, "Ukrainian Dorian");
    EXPECT_EQ (processor.editorWidth.load(), 700);
    // Saved again as it came, with the switch keys it did not name, off.
    auto text = textOf (blob);
    // The missing entries are expected after those the state held, so they go in right before the
    // last closing tag. Searching from the end finds the root's own tag.
    text.insert (text.rfind ("</Tonvale>"), switchDefaults);
    EXPECT_EQ (textOf (save()), text);
}

// Hosts may restore and save on threads with small stacks.
TEST_F (State, TheDeepestAcceptedStateRestoresAndSavesOnA64KilobyteStack)
{
    // Runs one function on a thread with a stack of 64 * 1024 = 65,536 bytes. Recursion too deep
    // for it would bring down the whole test program rather than fail one expectation.
    class SmallStack final : public juce::Thread
    {
    public:
        explicit SmallStack (std::function<void()> workToDo)
            : juce::Thread ("small stack", 64 * 1024)
            , work (std::move (workToDo))
        {
        }

        void run() override { work(); }

    private:
        std::function<void()> work;
    };

    const auto blob = makeDocument (nestedRoot (tonvale::state::maxNesting));
    juce::MemoryBlock saved;
    // The function refers to blob and saved by reference. Both are declared before the thread, so
    // they outlive it.
    SmallStack thread (
        [&]
        {
            restore (blob);
            // Writes into the outer block instead of checking anything here; the expectations run
            // on the test's own thread after this one has ended.
            processor.getStateInformation (saved);
        });
    ASSERT_TRUE (thread.startThread());
    // Waits up to 20 seconds. Reading the processor or the saved block while the thread still ran
    // would be a data race, so a timeout ends the test.
    ASSERT_TRUE (thread.waitForThreadToExit (20000));

    EXPECT_EQ (settings(), (Settings { 9, 6, 1, -2, 31 }));
    // The nested elements must come back in full, with the entries that the state did not name
    // after the four it did.
    EXPECT_EQ (textOf (saved),
               declaration + nestedRoot (tonvale::state::maxNesting, std::string (customDefaults) + switchDefaults));
}

TEST_F (State, ACapitalisedRootIsStillAcceptedInAnyCaseLater)
{
    restore (makeDocument ("<TONVALE editorWidth=\"10\"/>"));
    // After the first restore the processor holds a state whose tag is in capitals. The second
    // uses a third spelling, so the comparison must ignore case whatever tag is held at the time.
    restore (makeDocument ("<tonvale editorWidth=\"20\"/>"));
    EXPECT_EQ (processor.editorWidth.load(), 20);
    // The save must carry the tag of the latest state. Just the beginning is compared, because the
    // parameters that follow are not the point here.
    const std::string expectedStart = std::string (declaration) + "<tonvale editorWidth=\"20\">";
    EXPECT_EQ (textOf (save()).substr (0, expectedStart.size()), expectedStart);
}

} // namespace
