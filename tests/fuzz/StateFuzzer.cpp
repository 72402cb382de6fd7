// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes a project file may hold, handed to the state reader and to
// setStateInformation. Nothing may crash. The reader accepts exactly what a
// plain expat pass over the same text finds acceptable; for every blob it
// accepts, the framework's own reader and tree builder, safe once the text
// is known to be well-formed and bounded, build the same tree. A refused blob
// changes nothing, and whatever is accepted saves, reloads and saves again
// to the same bytes. No juce::String is made from text before expat has
// accepted it. The LV2 plug-in's document, which reads and writes states
// without the framework, accepts the same blobs, restores the same settings
// and width, and writes the same bytes afterwards.

#include "PluginProcessor.h"
#include "SavedState.h"
#include "StateDocument.h"

#include <juce_events/juce_events.h>

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace
{

struct Harness
{
    Harness()
    {
        processor.rootParam->setValueNotifyingHost (processor.rootParam->convertTo0to1 (4.0f));
        processor.octaveParam->setValueNotifyingHost (processor.octaveParam->convertTo0to1 (2.0f));
        // A custom scale on, away from its default notes: a state from before
        // it turns it off, one that names it sets it.
        processor.customParam->setValueNotifyingHost (1.0f);
        processor.intervalParams[0]->setValueNotifyingHost (1.0f);
        // The framework writes a parameter's value back into the state at its
        // first notification even when the value read does not change it; the
        // LV2 plug-in's document writes as for a parameter notified before.
        // Every parameter is notified once here, so that neither depends on
        // which inputs came first.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getValue());
        processor.editorWidth = 555;
        processor.getStateInformation (baseline);
    }

    std::array<int, 7> settings() const
    {
        const auto now = processor.getSettings();
        return { now.root,           now.scale,     static_cast<int> (now.layout), now.octave,
                 now.custom ? 1 : 0, now.customSet, processor.editorWidth.load() };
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

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TonvaleProcessor processor;
    juce::MemoryBlock baseline;
};

// The text a blob carries, or none when its frame is wrong.
std::optional<std::string_view> textOf (const juce::uint8* data, size_t size)
{
    if (size < 9 || std::memcmp (data, "VC2!", 4) != 0)
        return std::nullopt;

    juce::int32 length;
    std::memcpy (&length, data + 4, 4);
    if (length <= 0)
        return std::nullopt;

    const auto* text = reinterpret_cast<const char*> (data + 8);
    const auto available = std::min (static_cast<size_t> (length), size - 8);
    const auto textLength = strnlen (text, available);
    if (textLength == 0)
        return std::nullopt;
    return std::string_view (text, textLength);
}

bool isAscii (std::string_view s)
{
    return std::all_of (s.begin(), s.end(), [] (char c) { return static_cast<unsigned char> (c) < 0x80; });
}

bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal (a.begin(),
                          a.end(),
                          b.begin(),
                          [] (char x, char y)
                          { return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y); });
}

// Whether the text holds an 'e' followed by more than nine digits that are
// not leading zeros, which the framework's number reader cannot add up.
bool hasLongExponent (std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != 'e' && text[i] != 'E')
            continue;
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        while (j < text.size() && text[j] == '0')
            ++j;
        size_t digits = 0;
        while (j + digits < text.size() && std::isdigit (static_cast<unsigned char> (text[j + digits])))
            ++digits;
        if (digits > 9)
            return true;
    }
    return false;
}

// What a plain expat pass, which stops for nothing, finds in the text.
struct Facts
{
    bool wellFormed = false;
    bool documentType = false;
    bool instructionPastRootStart = false;
    bool tonvaleRoot = false;
    bool base64Name = false;
    bool longExponent = false;
    bool nonAsciiName = false;
    int depth = 0;
    int deepest = 0;
    long names = 0;
    bool rootSeen = false;

    bool acceptable() const
    {
        return wellFormed && ! documentType && ! instructionPastRootStart && tonvaleRoot
               && deepest <= tonvale::state::maxNesting && names <= tonvale::state::maxNames;
    }

    void noteName (std::string_view name)
    {
        ++names;
        nonAsciiName = nonAsciiName || ! isAscii (name);
    }

    static void XMLCALL start (void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& facts = *static_cast<Facts*> (user);
        if (! facts.rootSeen)
            facts.tonvaleRoot = equalsIgnoringAsciiCase (name, "tonvale");
        facts.rootSeen = true;
        facts.deepest = std::max (facts.deepest, ++facts.depth);
        facts.noteName (name);
        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            facts.noteName (*a);
            facts.base64Name = facts.base64Name || std::string_view (*a).substr (0, 7) == "base64:";
            facts.longExponent = facts.longExponent || (std::string_view (*a) == "value" && hasLongExponent (a[1]));
        }
    }

    static void XMLCALL end (void* user, const XML_Char*) { --static_cast<Facts*> (user)->depth; }

    static void XMLCALL instruction (void* user, const XML_Char*, const XML_Char*)
    {
        auto& facts = *static_cast<Facts*> (user);
        facts.instructionPastRootStart = facts.instructionPastRootStart || facts.rootSeen;
    }

    static void XMLCALL doctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Facts*> (user)->documentType = true;
    }
};

Facts factsOf (std::string_view text)
{
    Facts facts;
    const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"),
                                                                                &XML_ParserFree);
    XML_SetUserData (parser.get(), &facts);
    XML_SetElementHandler (parser.get(), &Facts::start, &Facts::end);
    XML_SetProcessingInstructionHandler (parser.get(), &Facts::instruction);
    XML_SetStartDoctypeDeclHandler (parser.get(), &Facts::doctype);
    facts.wellFormed = XML_Parse (parser.get(), text.data(), static_cast<int> (text.size()), XML_TRUE) == XML_STATUS_OK;
    return facts;
}

// Well-formed text put where the framework's lenient reader reads it as XML
// does. That reader keeps literal tabs and line ends in attribute values,
// which XML reads as spaces, gives up on character references of more than
// eight hexadecimal or twelve decimal digits, and does not skip a byte order
// mark. Outside attribute values the changes touch only what both ignore.
std::string forTheFrameworksReader (std::string_view text)
{
    if (text.substr (0, 3) == "\xef\xbb\xbf")
        text.remove_prefix (3);

    std::string result;
    result.reserve (text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\r' || c == '\n' || c == '\t')
        {
            result += ' ';
            continue;
        }

        if (c == '&' && i + 1 < text.size() && text[i + 1] == '#')
        {
            const auto semicolon = text.find (';', i);
            if (semicolon != std::string_view::npos)
            {
                auto digits = text.substr (i + 2, semicolon - i - 2);
                const bool hex = ! digits.empty() && digits[0] == 'x';
                if (hex)
                    digits.remove_prefix (1);
                unsigned long code = 0;
                bool valid = ! digits.empty() && digits.size() < 40;
                for (const char d : digits)
                {
                    const int value = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (d));
                    valid = valid && value >= 0 && (hex || value < 10);
                    code = std::min (code * (hex ? 16 : 10) + static_cast<unsigned long> (std::max (value, 0)),
                                     0x7fffffffUL);
                }
                if (valid)
                {
                    char reference[24];
                    std::snprintf (reference, sizeof (reference), "&#x%lX;", code);
                    result += reference;
                    i = semicolon;
                    continue;
                }
            }
        }
        result += c;
    }
    return result;
}

// The atoi result when the text holds a plain number that fits.
std::optional<int> plainWidth (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    if (! trimmed.containsOnly ("+-0123456789") || trimmed.length() > 9 || trimmed.isEmpty())
        return std::nullopt;
    return std::atoi (trimmed.toRawUTF8());
}

void checkAgainstTheFramework (std::string_view text, const tonvale::state::Restored& restored)
{
    const auto prepared = forTheFrameworksReader (text);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (prepared.data(), static_cast<int> (prepared.size())));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("tonvale"))
        std::abort();

    // Written out, the trees show their types, their properties in order and
    // which of them are binary. (Comparing two empty binary properties
    // directly hands memcmp a null pointer inside the framework.)
    const auto expected = juce::ValueTree::fromXml (*xml);
    if (restored.tree.toXmlString() != expected.toXmlString())
        std::abort();

    if (xml->hasAttribute ("editorWidth") != restored.editorWidth.has_value())
        std::abort();
    if (restored.editorWidth)
        if (const auto width = plainWidth (xml->getStringAttribute ("editorWidth")))
            if (*width != *restored.editorWidth)
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    static Harness harness;

    harness.restore (harness.baseline);
    const auto before = harness.save();

    const auto restored = tonvale::state::read (data, static_cast<int> (size), "Tonvale");
    const auto text = textOf (data, size);
    if (text.has_value())
    {
        const auto facts = factsOf (*text);
        // The reader also refuses "base64:" values that would not decode
        // safely or that name a property twice, and values with exponents
        // that the parameters' number reader cannot read.
        const bool mayRefuse = facts.base64Name || facts.longExponent;
        if (restored.has_value() != facts.acceptable() && ! (mayRefuse && ! restored.has_value()))
            std::abort();

        // The framework reads names beyond ASCII by the letters of the
        // process's locale.
        if (restored.has_value() && ! facts.nonAsciiName)
            checkAgainstTheFramework (*text, *restored);
    }
    else if (restored.has_value())
    {
        std::abort();
    }

    // The document as the LV2 plug-in holds it after restoring and saving
    // the baseline, then restoring the input.
    tonvale::state::StateDocument document;
    const auto baselineSettings = harness.processor.getSettings();
    const auto baselineWidth = harness.processor.editorWidth.load();
    if (! document.restore (harness.baseline.getData(), harness.baseline.getSize(), {}).has_value())
        std::abort();
    document.write (baselineSettings, baselineWidth);
    const auto documentRestored = document.restore (data, size, baselineSettings);

    harness.processor.setStateInformation (data, static_cast<int> (size));
    const auto after = harness.save();

    if (documentRestored.has_value() != restored.has_value())
        std::abort();
    const auto documentSettings = documentRestored ? documentRestored->settings : baselineSettings;
    const auto documentWidth =
        documentRestored && documentRestored->editorWidth ? *documentRestored->editorWidth : baselineWidth;
    if (documentSettings != harness.processor.getSettings() || documentWidth != harness.processor.editorWidth.load())
        std::abort();
    const auto written = document.write (documentSettings, documentWidth);
    if (juce::MemoryBlock (written.data(), written.size()) != after)
        std::abort();

    if (! restored.has_value())
    {
        if (after != before)
            std::abort();
    }
    else
    {
        const auto settings = harness.settings();
        harness.restore (after);
        if (harness.settings() != settings || harness.save() != after)
            std::abort();
    }

    return 0;
}
