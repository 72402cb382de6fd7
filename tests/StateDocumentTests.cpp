// SPDX-License-Identifier: GPL-3.0-or-later

// The LV2 plug-in's saved state, read and written without the framework
// (tonvale::state::StateDocument), against the JUCE processor's: the same
// blob for the same settings and width, and the same settings, width and
// next blob after restoring the same bytes, whatever they hold.

#include "Base64.h"
#include "PluginProcessor.h"
#include "StateBlob.h"
#include "StateDocument.h"
#include "StateReader.h"

#include "SavedTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The space after the declaration is part of the text: the test below compares the document's
// output with it character for character.
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

using tonvale::test::stateBlobHolding;

// Fills the first four members by position, so it depends on their order in Settings. The custom
// scale and switch key members keep their defaults.
tonvale::Settings settingsOf (int root, int scale, int layout, int octave)
{
    return { root, scale, tonvale::layoutFromIndex (layout), octave };
}

// Drops the 8 bytes before the text, four of magic and four of length, and the zero byte after it.
// A block shorter than those 9 bytes gives an empty text; without the test, size - 9 would wrap to
// a huge length.
std::string textOf (const void* data, size_t size)
{
    return size < 9 ? std::string() : std::string (static_cast<const char*> (data) + 8, size - 9);
}

// Shows root, scale, layout and octave only. Settings that differ just in the custom scale or the
// switch keys print alike, although agree still tells them apart.
std::string describe (const tonvale::Settings& s)
{
    return std::to_string (s.root) + "/" + std::to_string (s.scale) + "/" + std::to_string (static_cast<int> (s.layout))
           + "/" + std::to_string (s.octave);
}

// The JUCE processor and the document side by side, told the same things.
class BothWriters
{
public:
    void set (const tonvale::Settings& settings, int width)
    {
        // Each setting goes to the processor through the parameter that has its table identifier,
        // so the table and the processor must use the same ones: the pointer is used without a
        // test.
        for (const auto setting : tonvale::allSettings)
            setPlain (*processor.apvts.getParameter (tonvale::infoFor (setting).id),
                      tonvale::valueOf (settings, setting));
        processor.editorWidth = width;
        // The document has no parameters of its own, so what it is meant to play and its width are
        // kept here and handed to it on each write.
        playing = settings;
        editorWidth = width;
    }

    // Both restore the blob; the document's result is what the LV2 plug-in
    // then plays (a state saved before the settings were control ports).
    bool restore (const juce::MemoryBlock& blob)
    {
        // setStateInformation reports nothing back, so the result returned here is the document's
        // alone. Whether the processor accepted the same blob shows in the next call to agree.
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        const auto restored = document.restore (blob.getData(), blob.getSize(), playing);
        // A refused blob leaves playing and editorWidth as they were, which is what the processor
        // is then compared with.
        if (! restored.has_value())
            return false;
        playing = restored->settings;
        // A blob without a width is still accepted and keeps the current one.
        editorWidth = restored->editorWidth.value_or (editorWidth);
        return true;
    }

    tonvale::Settings processorSettings() const { return processor.getSettings(); }

    std::string processorText()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return textOf (blob.getData(), blob.getSize());
    }

    // The same document takes part in restore and write, so this text can depend on blobs restored
    // earlier and not only on the current settings.
    std::string documentText()
    {
        const auto blob = document.write (playing, editorWidth);
        return textOf (blob.data(), blob.size());
    }

    ::testing::AssertionResult agree()
    {
        // Settings and width come first, because a difference there would also change the texts
        // and is easier to read in this form.
        if (processorSettings() != playing || processor.editorWidth.load() != editorWidth)
            return ::testing::AssertionFailure() << "the processor plays " << describe (processorSettings())
                                                 << " at width " << processor.editorWidth.load() << ", the document "
                                                 << describe (playing) << " at width " << editorWidth;
        // The texts are compared in full, so the order of children and attributes and the way each
        // number is written must match too.
        const auto theirs = processorText(), ours = documentText();
        if (theirs != ours)
            return ::testing::AssertionFailure() << "the processor wrote\n" << theirs << "\nthe document\n" << ours;
        return ::testing::AssertionSuccess();
    }

    TonvaleProcessor processor;
    tonvale::state::StateDocument document;
    tonvale::Settings playing;
    // Starts at 0 to match a new processor's width; the first check in the writing test relies on
    // that, as it runs before any call to set.
    int editorWidth = 0;

private:
    // Hosts see parameters on a scale from 0 to 1, so the plain value is converted by the
    // parameter's own range first.
    static void setPlain (juce::RangedAudioParameter& parameter, int value)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (value)));
    }
};

TEST (StateDocument, WritesTheProcessorsBytesForTheSameSettingsAndWidth)
{
    // One pair serves all the cases, so each is written on top of the settings left by the one
    // before.
    BothWriters both;
    EXPECT_TRUE (both.agree()) << "a new instance";

    auto custom = settingsOf (3, 4, 2, 1);
    custom.custom = true;
    // Bits 0, 4, 5, 6 and 7: the root and the notes 4 to 7 semitones above it.
    custom.customSet = 0x0F1;
    auto setOnly = settingsOf (3, 4, 2, 1);
    // The set is changed to the root alone while custom stays off, so the intervals must be saved
    // even when they are not playing.
    setOnly.customSet = 0x001;
    auto switching = settingsOf (5, 2, 0, 0);
    switching.switches = true;
    switching.zone = -1;
    switching.programs = true;
    // The widths reach below zero and far beyond a usual window, and both writers must treat them
    // alike. No two are equal, so the width in the trace is enough to tell which case failed.
    const std::pair<tonvale::Settings, int> cases[] {
        { settingsOf (2, 5, 1, -1), 700 },
        { settingsOf (11, 13, 2, 3), -40 },
        { settingsOf (0, 0, 0, -3), 5000 },
        { settingsOf (0, 1, 0, 0), 0 },
        { settingsOf (7, 9, 1, 1), 620 },
        { custom, 640 },
        { setOnly, 641 },
        { switching, 642 },
    };
    for (const auto& [settings, width] : cases)
    {
        SCOPED_TRACE (width);
        both.set (settings, width);
        EXPECT_TRUE (both.agree());
    }

    // Returns to plain settings after the custom and switch key cases. set writes all settings, so
    // those are back at their defaults, as the expected text requires.
    both.set (settingsOf (2, 5, 1, -1), 700);
    // Agreement alone would also hold if both writers changed in the same way, so one text is
    // pinned in full.
    EXPECT_EQ (both.documentText(),
               std::string (declaration) + "<Tonvale editorWidth=\"700\">"
                   + tonvale::test::firstFourAmongDefaults ("1.0", "-1.0", "2.0", "5.0") + "</Tonvale>");
}

juce::MemoryBlock withRoot (const std::string& root) { return stateBlobHolding (declaration + root); }

// Overwrites the first four bytes of its own copy. Length and text stay right, which leaves the
// magic as the only reason to refuse the blob.
juce::MemoryBlock withMagic (const char* magic, juce::MemoryBlock blob)
{
    std::memcpy (blob.getData(), magic, 4);
    return blob;
}

// Elements nested to the given depth.
std::string nested (int levels)
{
    // nested (2) gives <a><a></a></a>, and 0 gives an empty text.
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

// Each case starts from the same known state, restores one blob on both sides, then moves the
// settings away and back. The texts are compared after each step, because a difference left by the
// restore may show only in a later write.
TEST (StateDocument, RestoresWhatTheProcessorRestoresAndWritesTheSameAfterwards)
{
    // All four values differ from the state each case starts with, so a restore that changed
    // nothing would be noticed.
    const std::string allFour = "<PARAM id=\"layout\" value=\"1.0\"/><PARAM id=\"octave\" value=\"-1.0\"/>"
                                "<PARAM id=\"root\" value=\"2.0\"/><PARAM id=\"scale\" value=\"5.0\"/>";
    // The attributes go in as raw text, so a child can have no value at all, or one under the
    // base64 prefix.
    const auto param = [] (const char* id, const std::string& attributes)
    { return std::string ("<PARAM id=\"") + id + "\" " + attributes + "/>"; };

    // Bytes, 0xff among them: char is unsigned on arm64.
    const unsigned char binary[] = { 1, 2, 3, 4, 5, 0, 0xff };
    // JUCE's form starts with the byte count and a dot, here 7, followed by characters of its own
    // alphabet.
    const auto encoded = juce::MemoryBlock (binary, sizeof (binary)).toBase64Encoding().toStdString();

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        // What the document's restore must return. The processor gives no such answer, so its side
        // is judged by agree.
        bool accepted;
    };

    // Accepted blobs come first, refused ones last. Halves go to the even neighbour: 7.5 to 8, 2.5
    // to 2 and 0.5 to 0. The case that is one level too deep puts maxNesting elements inside the
    // root, which is itself a level. In the last case the literal is split before the digits
    // because a hex escape takes in all hex digits that follow it, so \x80 would swallow the
    // 99999.
    const Case cases[] {
        { "the worked example", withRoot ("<Tonvale editorWidth=\"700\">" + allFour + "</Tonvale>"), true },
        { "no PARAM children", withRoot ("<Tonvale editorWidth=\"3\"/>"), true },
        { "no width", withRoot ("<Tonvale foo=\"x\">" + allFour + "</Tonvale>"), true },
        { "a root tag in capitals", withRoot ("<TONVALE editorWidth=\"7\">" + allFour + "</TONVALE>"), true },
        { "widths as atoi reads them", withRoot ("<Tonvale editorWidth=\" -812px\" EditorWidth=\"9\"/>"), true },
        { "values between steps and beyond the ranges",
          withRoot ("<Tonvale editorWidth=\"1\">" + param ("scale", "value=\"6.6\"") + param ("root", "value=\"99\"")
                    + param ("octave", "value=\"-2.5\"") + param ("layout", "value=\"1.5\"") + "</Tonvale>"),
          true },
        { "halves round to even",
          withRoot ("<Tonvale editorWidth=\"1\">" + param ("scale", "value=\"7.5\"") + param ("root", "value=\"2.5\"")
                    + param ("octave", "value=\"0.5\"") + "</Tonvale>"),
          true },
        { "texts the number reader reads its own way",
          withRoot ("<Tonvale editorWidth=\"1\">" + param ("scale", "value=\" +1e1x\"")
                    + param ("root", "value=\"0x10\"") + param ("octave", "value=\"-inf\"")
                    + param ("layout", "value=\"nan\"") + "</Tonvale>"),
          true },
        { "long digits and exponents",
          withRoot ("<Tonvale editorWidth=\"1\">" + param ("scale", "value=\"0.00000000000000000000000012e25\"")
                    + param ("root", "value=\"" + std::string (400, '9') + "\"") + param ("octave", "value=\"-.25E+1\"")
                    + param ("layout", "value=\"2.000000000000000000001\"") + "</Tonvale>"),
          true },
        { "a text that reads as the value stays as it is",
          withRoot ("<Tonvale editorWidth=\"1\">" + param ("scale", "value=\"6\"") + param ("root", "value=\"4.00\"")
                    + "</Tonvale>"),
          true },
        { "values that are not numbers, a missing value and a binary one",
          withRoot ("<Tonvale editorWidth=\"1\">" + param ("root", "value=\"x\"") + param ("scale", "")
                    + param ("octave", "base64:value=\"" + encoded + "\"") + "</Tonvale>"),
          true },
        { "a missing value for a setting that keeps its value",
          withRoot ("<Tonvale editorWidth=\"1\">" + param ("layout", "") + "</Tonvale>"),
          true },
        { "the last of two children for one setting, of any type, rules",
          withRoot ("<Tonvale editorWidth=\"9\">" + param ("root", "value=\"1.0\"")
                    + "<Other id=\"root\" value=\"7\" x=\"&amp;&lt;&#10;&#233;&#x1F3B9;\"><a><b c=\"d\"/></a></Other>"
                    + param ("tempo", "value=\"120.0\"") + "</Tonvale>"),
          true },
        { "an earlier child for a setting moves it though the last one holds its value",
          withRoot ("<Tonvale><M id=\"layout\" value=\"5\"/><M id=\"layout\"/><M id=\"root\" value=\"1\"/>"
                    "<M id=\"root\" value=\"4.4\"/></Tonvale>"),
          true },
        { "binary properties, canonical or not, and one without a dot",
          withRoot ("<Tonvale editorWidth=\"700\" base64:blob=\"" + encoded
                    + "\" base64:odd=\"2.!!A@@A\" base64:short=\"3.AA\" base64:text=\"nodot\" base64:empty=\"0.\">"
                    + allFour + "</Tonvale>"),
          true },
        { "a binary width and identifier",
          withRoot ("<Tonvale base64:editorWidth=\"1.A\"><PARAM base64:id=\"2.AA\" value=\"3\"/></Tonvale>"),
          true },
        { "a wrong magic", withMagic ("VC3!", withRoot ("<Tonvale editorWidth=\"5\"/>")), false },
        { "a length of 0", stateBlobHolding (std::string (declaration) + "<Tonvale/>", 0u), false },
        { "a foreign root", withRoot ("<Other editorWidth=\"5\"/>"), false },
        { "malformed XML", withRoot ("<Tonvale editorWidth=\"5\">"), false },
        { "a document type", stateBlobHolding ("<!DOCTYPE Tonvale><Tonvale editorWidth=\"5\"/>"), false },
        { "one level too deep",
          withRoot ("<Tonvale editorWidth=\"1\">" + nested (tonvale::state::maxNesting) + "</Tonvale>"),
          false },
        { "a negative base64 size", withRoot ("<Tonvale editorWidth=\"1\" base64:a=\"-1.AAAA\"/>"), false },
        { "a base64 size after a character beyond ASCII",
          withRoot ("<Tonvale editorWidth=\"1\" base64:a=\"\xe3\x80\x80"
                    "99999.AAAA\"/>"),
          false },
    };

    // Sets values away from the defaults and has both sides restore the processor's own blob. A
    // setting that keeps its value can then be told from one that falls back: the scale is 3 here
    // and 1 by default.
    const auto baseline = [] (BothWriters& both)
    {
        both.set (settingsOf (4, 3, 2, 2), 555);
        juce::MemoryBlock blob;
        both.processor.getStateInformation (blob);
        return both.restore (blob);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
#if JUCE_MINGW
        // MinGW's framework reads numbers with a parser of its own that may
        // miss the last digit (juce_CharacterFunctions.h says so); the LV2
        // plug-in, the document's only user, is not built for Windows.
        if (std::string (c.what) == "long digits and exponents")
            continue;
#endif
        // A new pair for each case, so nothing from an earlier blob can reach this one.
        BothWriters both;
        ASSERT_TRUE (baseline (both));
        // If the two differ already, nothing after the case's restore could be put down to its
        // blob, so the case ends here.
        ASSERT_TRUE (both.agree());

        // After a refusal the check that follows must find both sides still at the baseline
        // settings and width 555.
        EXPECT_EQ (both.restore (c.blob), c.accepted);
        EXPECT_TRUE (both.agree());

        // Then every setting moves, and each child's value follows as the
        // framework writes it.
        both.set (settingsOf (9, 12, 0, -3), 640);
        EXPECT_TRUE (both.agree());
        // Going back to the baseline values matters as well: a writer that remembered an old
        // value's text, or skipped a setting that looks unchanged, could differ only now.
        both.set (settingsOf (4, 3, 2, 2), 555);
        EXPECT_TRUE (both.agree());
    }
}

TEST (StateDocument, AValueTheRestoreAddedStaysWhenTheSettingReturns)
{
    BothWriters both;
    both.set (settingsOf (4, 3, 2, 2), 555);
    juce::MemoryBlock saved;
    both.processor.getStateInformation (saved);
    // Both sides now hold a state in which the scale is saved as 3, ahead of the blob that leaves
    // it out.
    ASSERT_TRUE (both.restore (saved));

    // The scale child has no value: the restore gives it the default.
    ASSERT_TRUE (both.restore (withRoot ("<Tonvale editorWidth=\"1\"><PARAM id=\"scale\"/></Tonvale>")));
    // Rules out that the scale stayed at 3, in which case the return below would not change it and
    // would test nothing.
    EXPECT_EQ (both.playing.scale, 1);
    EXPECT_TRUE (both.agree());
    // The scale moves from 1 back to 3, the value it had before the restore. The child that came
    // without a value must still be written the same way by both.
    both.set (settingsOf (4, 3, 2, 2), 555);
    EXPECT_TRUE (both.agree());
}

// The core's base64 against juce::MemoryBlock's, on random blocks and on
// texts damaged with characters the alphabet does not hold.
TEST (StateDocument, Base64IsTheFrameworks)
{
    // A fixed seed gives the same blocks and the same damage on each run, so a failure can be
    // repeated.
    juce::Random random (20260211);
    // Base64 packs three bytes into four characters, so these sizes meet each remainder many
    // times, and 0 covers the empty block.
    for (int size = 0; size < 70; ++size)
    {
        juce::MemoryBlock block (static_cast<size_t> (size));
        random.fillBitsRandomly (block.getData(), block.getSize());
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        const auto text = block.toBase64Encoding().toStdString();
        ASSERT_EQ (tonvale::base64::encode (data, block.getSize()), text);

        auto damaged = text;
        // The positions run from just after the dot to the end, so the byte count in front stays
        // intact. nextInt leaves out the upper end of its range, hence the + 1 that allows an
        // insertion after the last character. The range is worked out anew each time because the
        // text grows. The list has 16 characters, matching nextInt (16).
        for (int i = 0; i < 4; ++i)
            damaged.insert (damaged.begin()
                                + random.nextInt ({ (int) damaged.find ('.') + 1, (int) damaged.size() + 1 }),
                            " !,-/:@[]^_`{|}~"[random.nextInt (16)]);
        for (const auto& encoded : { text, damaged })
        {
            juce::MemoryBlock theirs;
            theirs.fromBase64Encoding (juce::String::fromUTF8 (encoded.data(), (int) encoded.size()));
            const auto ours = tonvale::base64::decode (encoded, encoded.size());
            // Damaged texts must be decoded too, not refused: characters outside the alphabet are
            // no reason to fail. It also has to stop the test before the result is read.
            ASSERT_TRUE (ours.has_value()) << encoded;
            // Compared as bytes: MemoryBlock's own comparison hands memcmp a
            // null pointer for two empty blocks.
            const auto* theirBytes = static_cast<const std::uint8_t*> (theirs.getData());
            // An empty block may give a null pointer here, and adding 0 to it is still a valid
            // empty range, so both vectors come out empty.
            ASSERT_EQ (std::vector<std::uint8_t> (ours->begin(), ours->end()),
                       std::vector<std::uint8_t> (theirBytes, theirBytes + theirs.getSize()))
                << encoded;
        }
    }
}

} // namespace
