#include "PluginProcessor.h"
#include "SavedState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace
{

constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// A blob as the processor writes it: magic, length, text, zero byte. The
// length field can be given, for blobs that lie about it.
juce::MemoryBlock makeBlob (const std::string& text, std::optional<juce::uint32> lengthField = {})
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (lengthField.value_or (static_cast<juce::uint32> (text.size()))));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return blob;
}

juce::MemoryBlock makeDocument (const std::string& rootElement, std::optional<juce::uint32> lengthField = {})
{
    return makeBlob (declaration + rootElement, lengthField);
}

std::string textOf (const juce::MemoryBlock& blob)
{
    return blob.getSize() < 9 ? std::string()
                              : std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

// A state with all four settings whose "scale" child holds a chain of
// foreign elements, so that the deepest element sits at the given level (the
// root is level 1). Written as the framework writes it.
std::string nestedRoot (int levels)
{
    const auto chain = static_cast<size_t> (std::max (0, levels - 3));
    std::string scale = "<PARAM id=\"scale\" value=\"6.0\"/>";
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
    return "<Tonvale editorWidth=\"31\">" + scale
           + "<PARAM id=\"root\" value=\"9.0\"/><PARAM id=\"layout\" value=\"1.0\"/>"
             "<PARAM id=\"octave\" value=\"-2.0\"/></Tonvale>";
}

// Elements nested to the given depth, as one entity's name.
std::string nestedEntity (int levels)
{
    std::string text = "&";
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + ";";
}

// A root holding the given number of names: itself, its width and one
// attribute for each of the rest.
std::string rootWithNames (int names)
{
    std::string root = "<Tonvale editorWidth=\"32\"";
    for (int i = 2; i < names; ++i)
        root += " n" + std::to_string (i) + "=\"\"";
    return root + "/>";
}

struct Settings
{
    int root, scale, layout, octave, editorWidth;

    bool operator== (const Settings& o) const
    {
        return root == o.root && scale == o.scale && layout == o.layout && octave == o.octave
               && editorWidth == o.editorWidth;
    }
};

std::ostream& operator<< (std::ostream& os, const Settings& s)
{
    return os << "root " << s.root << ", scale " << s.scale << ", layout " << s.layout << ", octave " << s.octave
              << ", width " << s.editorWidth;
}

class State : public ::testing::Test
{
protected:
    // Away from every default, so that a reset would show.
    void SetUp() override { apply ({ 4, 3, 2, 2, 555 }); }

    void apply (const Settings& s)
    {
        setPlain (*processor.rootParam, s.root);
        setPlain (*processor.scaleParam, s.scale);
        setPlain (*processor.layoutParam, s.layout);
        setPlain (*processor.octaveParam, s.octave);
        processor.editorWidth = s.editorWidth;
    }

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

    static void setPlain (juce::RangedAudioParameter& parameter, int value)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (value)));
    }

    TonvaleProcessor processor;
};

TEST (SavedState, WorkedExampleByteForByte)
{
    TonvaleProcessor processor;
    processor.layoutParam->setValueNotifyingHost (processor.layoutParam->convertTo0to1 (1.0f));
    processor.octaveParam->setValueNotifyingHost (processor.octaveParam->convertTo0to1 (-1.0f));
    processor.rootParam->setValueNotifyingHost (processor.rootParam->convertTo0to1 (2.0f));
    processor.scaleParam->setValueNotifyingHost (processor.scaleParam->convertTo0to1 (5.0f));
    processor.editorWidth = 700;

    juce::MemoryBlock blob (3, true); // whatever was in it goes
    processor.getStateInformation (blob);

    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tonvale editorWidth=\"700\">"
                                 "<PARAM id=\"layout\" value=\"1.0\"/><PARAM id=\"octave\" value=\"-1.0\"/>"
                                 "<PARAM id=\"root\" value=\"2.0\"/><PARAM id=\"scale\" value=\"5.0\"/></Tonvale>";
    ASSERT_EQ (expected.size(), 202u);
    ASSERT_EQ (blob.getSize(), 211u);

    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), 202u);
    EXPECT_EQ (textOf (blob), expected);
    EXPECT_EQ (bytes[210], 0);
}

TEST (SavedState, NewInstanceSavesDefaultsAndNoWidth)
{
    TonvaleProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    EXPECT_EQ (
        textOf (blob),
        std::string (declaration)
            + "<Tonvale editorWidth=\"0\"><PARAM id=\"layout\" value=\"0.0\"/><PARAM id=\"octave\" value=\"0.0\"/>"
              "<PARAM id=\"root\" value=\"0.0\"/><PARAM id=\"scale\" value=\"1.0\"/></Tonvale>");
}

TEST_F (State, SavingIsRepeatableAndRestoreReturnsToTheSameBytes)
{
    const auto first = save();
    EXPECT_EQ (save(), first);

    apply ({ 11, 13, 0, -3, 1240 });
    EXPECT_NE (save(), first);

    restore (first);
    EXPECT_EQ (settings(), (Settings { 4, 3, 2, 2, 555 }));
    EXPECT_EQ (save(), first);
}

struct RejectedCase
{
    const char* what;
    juce::MemoryBlock blob;
};

TEST_F (State, RejectedBlobsChangeNothing)
{
    const std::string valid = "<Tonvale editorWidth=\"812\"><PARAM id=\"root\" value=\"1.0\"/></Tonvale>";
    const auto validBlob = makeDocument (valid);

    auto swappedMagic = validBlob;
    std::memcpy (swappedMagic.getData(), "!2CV", 4);

    juce::MemoryBlock fuzzFinding;
    {
        juce::MemoryOutputStream decoded (fuzzFinding, false);
        juce::Base64::convertFromBase64 (decoded, "PGEgYj0i//8+qT1hR/8+");
    }

    const RejectedCase cases[] {
        { "no data", {} },
        { "eight bytes", juce::MemoryBlock (validBlob.getData(), 8) },
        { "magic in another order", swappedMagic },
        { "length 0", makeDocument (valid, 0u) },
        { "length with its top bit set", makeDocument (valid, 0x80000000u | (juce::uint32) valid.size()) },
        { "empty text", makeBlob ("") },
        { "text cut short by a zero byte", makeBlob (std::string ("\0<Tonvale editorWidth=\"9\"/>", 27)) },
        { "malformed XML", makeDocument ("<Tonvale editorWidth=\"812\"><PARAM id=\"root\" value=\"1.0\"/>") },
        { "not XML at all", makeBlob ("hello") },
        { "a foreign root tag",
          makeDocument ("<Other editorWidth=\"812\"><PARAM id=\"root\" value=\"1.0\"/></Other>") },
        { "invalid UTF-8 inside a good document",
          makeDocument ("<Tonvale editorWidth=\"812\"><PARAM id=\"root\" value=\"1.0\"/>\xff\xfe</Tonvale>") },
        { "a lone lead byte at the end", makeDocument ("<Tonvale editorWidth=\"812\"/>\xe2") },
        // Found by fuzzing: read twice but written once, they would not
        // survive a save and reload.
        { "an attribute given twice",
          makeDocument (
              "<Tonvale editorWidth=\"0\"><PARAM id=\"octave\" value=\".00cale\" value=\"1.0\"/></Tonvale>") },
        { "an identifier given twice",
          makeDocument (
              "<Tonvale editorWidth=\"0\"><PARAM id=\"octave\" val=\"0.0\" id=\"scale\" value=\"1.0\"/></Tonvale>") },
        // Found by fuzzing: JUCE's reader never returns from these.
        { "a processing instruction followed by text inside an element",
          makeDocument ("<Tonvale editorWidth=\"9\"><PARAM id=\"root\" value=\"1.0\"/><?x?>y</Tonvale>") },
        { "the fuzzer's hang", makeBlob ("<?<PR\"?> <i><PA0\"><?PArWR\"?>>-N") },
        { "the width given twice", makeDocument ("<Tonvale editorWidth=\"700\" editorWidth=\"800\"/>") },
        // Each of the framework's readers, builders and writers recurses once
        // per level, and a host restores on threads with small stacks.
        { "200,000 levels of elements", makeDocument (nestedRoot (200000)) },
        { "one level past the bound", makeDocument (nestedRoot (tonvale::state::maxNesting + 1)) },
        // The reader takes an unknown entity's name for its text, and reads
        // a name that starts with '<' as elements.
        { "deep elements inside an entity's name",
          makeDocument ("<Tonvale editorWidth=\"1\">" + nestedEntity (30) + "</Tonvale>") },
        { "a document type, whose entities could hide elements",
          makeBlob ("<?xml version=\"1.0\"?><!DOCTYPE Tonvale [<!ENTITY e \"<a><a/></a>\">]>"
                    "<Tonvale editorWidth=\"1\">&e;</Tonvale>") },
        // The reader pools every name, at a cost that grows with their square.
        { "one name too many", makeDocument (rootWithNames (tonvale::state::maxNames + 1)) },
        // The reader searches the rest of the text once for each of these.
        { "a megabyte of ampersands",
          makeDocument ("<Tonvale editorWidth=\"1\">" + std::string (1 << 20, '&') + "</Tonvale>") },
        // The reader steps past the end of the text after these digits.
        { "a hexadecimal character cut off by the end", makeDocument ("<Tonvale editorWidth=\"1\">&#x") },
        { "a hexadecimal character cut off inside an attribute", makeDocument ("<Tonvale editorWidth=\"&#x") },
    };

    // A blob found by fuzzing, whose text made JUCE's UTF-8 decoding read
    // past its end.
    juce::MemoryBlock rawFinding;
    {
        juce::MemoryOutputStream out (rawFinding, false);
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (fuzzFinding.getSize()));
        out.write (fuzzFinding.getData(), fuzzFinding.getSize());
        out.writeByte (0);
    }

    const auto before = save();
    const auto settingsBefore = settings();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (c.blob);
        EXPECT_EQ (settings(), settingsBefore);
        EXPECT_EQ (save(), before);
    }

    restore (rawFinding);
    EXPECT_EQ (settings(), settingsBefore);
    EXPECT_EQ (save(), before);
}

struct AcceptedCase
{
    const char* what;
    juce::MemoryBlock blob;
    Settings expected;
    std::string savedAgain; // the root element written by the next save
};

TEST_F (State, AcceptedOdditiesAndWhatTheyLeave)
{
    const std::string allFour = "<PARAM id=\"layout\" value=\"1.0\"/><PARAM id=\"octave\" value=\"-1.0\"/>"
                                "<PARAM id=\"root\" value=\"2.0\"/><PARAM id=\"scale\" value=\"5.0\"/>";
    const std::string current = "<PARAM id=\"layout\" value=\"2.0\"/><PARAM id=\"octave\" value=\"2.0\"/>"
                                "<PARAM id=\"root\" value=\"4.0\"/><PARAM id=\"scale\" value=\"3.0\"/>";
    const std::string complete = "<Tonvale editorWidth=\"700\">" + allFour + "</Tonvale>";

    const AcceptedCase cases[] {
        { "a length larger than the data", makeDocument (complete, 5000u), { 2, 5, 1, -1, 700 }, complete },
        { "a root tag in capitals",
          makeDocument ("<TONVALE editorWidth=\"700\">" + allFour + "</TONVALE>"),
          { 2, 5, 1, -1, 700 },
          "<TONVALE editorWidth=\"700\">" + allFour + "</TONVALE>" },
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
          "<Tonvale foo=\"x\" editorWidth=\"555\">" + allFour + "</Tonvale>" },
        { "a width attribute in other case is not the width",
          makeDocument ("<Tonvale EditorWidth=\"9\">" + allFour + "</Tonvale>"),
          { 2, 5, 1, -1, 555 },
          {} },
        { "scale beyond the catalogue",
          makeDocument ("<Tonvale editorWidth=\"1\"><PARAM id=\"scale\" value=\"99.0\"/></Tonvale>"),
          { 4, 13, 2, 2, 1 },
          "<Tonvale editorWidth=\"1\"><PARAM id=\"scale\" value=\"13.0\"/><PARAM id=\"layout\" value=\"2.0\"/>"
          "<PARAM id=\"octave\" value=\"2.0\"/><PARAM id=\"root\" value=\"4.0\"/></Tonvale>" },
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
          "<Tonvale editorWidth=\"3\">" + current + "</Tonvale>" },
        { "children in another order, and an unknown child, saved as they came",
          makeDocument ("<Tonvale editorWidth=\"9\"><PARAM id=\"scale\" value=\"0.0\"/><Extra a=\"1\"><b/></Extra>"
                        "<PARAM id=\"root\" value=\"11.0\"/><PARAM id=\"octave\" value=\"-3.0\"/>"
                        "<PARAM id=\"layout\" value=\"0.0\"/><PARAM id=\"tempo\" value=\"120.0\"/></Tonvale>"),
          { 11, 0, 0, -3, 9 },
          "<Tonvale editorWidth=\"9\"><PARAM id=\"scale\" value=\"0.0\"/><Extra a=\"1\"><b/></Extra>"
          "<PARAM id=\"root\" value=\"11.0\"/><PARAM id=\"octave\" value=\"-3.0\"/>"
          "<PARAM id=\"layout\" value=\"0.0\"/><PARAM id=\"tempo\" value=\"120.0\"/></Tonvale>" },
        { "elements as deep as the bound",
          makeDocument (nestedRoot (tonvale::state::maxNesting)),
          { 9, 6, 1, -2, 31 },
          nestedRoot (tonvale::state::maxNesting) },
        { "as many names as the bound",
          makeDocument (rootWithNames (tonvale::state::maxNames)),
          { 4, 3, 2, 2, 32 },
          {} },
        { "shallow elements inside an entity's name",
          makeDocument ("<Tonvale editorWidth=\"7\">" + nestedEntity (2) + "</Tonvale>"),
          { 4, 3, 2, 2, 7 },
          "<Tonvale editorWidth=\"7\"><a><a/></a>" + current + "</Tonvale>" },
        { "the later of two children for one parameter wins",
          makeDocument (
              "<Tonvale editorWidth=\"9\"><PARAM id=\"root\" value=\"1.0\"/><PARAM id=\"root\" value=\"7.0\"/>"
              "</Tonvale>"),
          { 7, 3, 2, 2, 9 },
          {} },
    };

    const auto baseline = save();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (baseline);
        ASSERT_EQ (settings(), (Settings { 4, 3, 2, 2, 555 }));

        restore (c.blob);
        EXPECT_EQ (settings(), c.expected);
        if (! c.savedAgain.empty())
        {
            EXPECT_EQ (textOf (save()), declaration + c.savedAgain);
        }

        // Whatever was accepted saves and restores to the same bytes.
        const auto saved = save();
        restore (saved);
        EXPECT_EQ (textOf (save()), textOf (saved));
    }
}

// Hosts may restore and save on threads with small stacks.
TEST_F (State, TheDeepestAcceptedStateRestoresAndSavesOnA64KilobyteStack)
{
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
    SmallStack thread (
        [&]
        {
            restore (blob);
            processor.getStateInformation (saved);
        });
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (20000));

    EXPECT_EQ (settings(), (Settings { 9, 6, 1, -2, 31 }));
    EXPECT_EQ (textOf (saved), textOf (blob));
}

TEST_F (State, ACapitalisedRootIsStillAcceptedInAnyCaseLater)
{
    restore (makeDocument ("<TONVALE editorWidth=\"10\"/>"));
    restore (makeDocument ("<tonvale editorWidth=\"20\"/>"));
    EXPECT_EQ (processor.editorWidth.load(), 20);
    const std::string expectedStart = std::string (declaration) + "<tonvale editorWidth=\"20\">";
    EXPECT_EQ (textOf (save()).substr (0, expectedStart.size()), expectedStart);
}

} // namespace
