// Any bytes a project file may hold, handed to the state reader and to
// setStateInformation. Nothing may crash, the reader accepts what an
// independent judgement accepts, a rejected blob changes nothing, and
// whatever is accepted survives saving and reloading, twice, with the same
// settings.

#include "PluginProcessor.h"
#include "SavedState.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace
{

struct Harness
{
    Harness()
    {
        processor.rootParam->setValueNotifyingHost (processor.rootParam->convertTo0to1 (4.0f));
        processor.octaveParam->setValueNotifyingHost (processor.octaveParam->convertTo0to1 (2.0f));
        processor.editorWidth = 555;
        processor.getStateInformation (baseline);
    }

    std::array<int, 5> settings() const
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

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TonvaleProcessor processor;
    juce::MemoryBlock baseline;
};

bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        for (int j = 0; j < i; ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;

    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;
    return false;
}

struct Extent
{
    int depth = 0;
    int names = 0;
};

// How deep the elements nest (the root is level 1) and how many elements
// and attributes there are, text aside.
void measure (const juce::XmlElement& element, int level, Extent& extent)
{
    extent.depth = std::max (extent.depth, level);
    extent.names += 1 + element.getNumAttributes();
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            measure (*child, level + 1, extent);
}

// Whether the text opens with a document type, past white space, comments
// and processing instructions.
bool opensWithDocumentType (const juce::String& document)
{
    auto rest = document.trimStart();
    for (;;)
    {
        const bool comment = rest.startsWith ("<!--");
        if (! comment && ! rest.startsWith ("<?"))
            return rest.startsWith ("<!DOCTYPE");
        const auto close = rest.indexOf (comment ? 4 : 2, comment ? "-->" : "?>");
        if (close < 0)
            return false;
        rest = rest.substring (close + (comment ? 3 : 2)).trimStart();
    }
}

enum class Judgement
{
    reject,
    accept,
    // JUCE's reader steps past the end of a text whose hexadecimal character
    // reference runs into it, so it is not asked about such text here.
    unknown,
};

// Whether the blob must be ignored, decided apart from the plug-in's code.
Judgement judge (const juce::uint8* data, size_t size)
{
    if (size < 9 || std::memcmp (data, "VC2!", 4) != 0)
        return Judgement::reject;

    juce::int32 length;
    std::memcpy (&length, data + 4, 4);
    if (length <= 0)
        return Judgement::reject;

    const auto* text = reinterpret_cast<const char*> (data + 8);
    const auto available = std::min (static_cast<size_t> (length), size - 8);
    const auto textLength = strnlen (text, available);
    if (textLength == 0 || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (textLength)))
        return Judgement::reject;

    // JUCE's reader hangs on a processing instruction inside the root element.
    const auto document = juce::String::fromUTF8 (text, static_cast<int> (textLength));
    int rootStart = -1;
    for (int i = 0; i + 1 < document.length() && rootStart < 0; ++i)
        if (document[i] == '<' && document[i + 1] != '?' && document[i + 1] != '!')
            rootStart = i;
    if (rootStart >= 0 && document.substring (rootStart).contains ("<?"))
        return Judgement::reject;

    if (opensWithDocumentType (document))
        return Judgement::reject;

    if (document.containsIgnoreCase ("&#x"))
        return Judgement::unknown;

    const auto xml = juce::parseXML (document);
    if (xml == nullptr || hasRepeatedAttribute (*xml) || ! xml->getTagName().equalsIgnoreCase ("tonvale"))
        return Judgement::reject;

    Extent extent;
    measure (*xml, 1, extent);
    const bool withinBounds = extent.depth <= tonvale::state::maxNesting && extent.names <= tonvale::state::maxNames;
    return withinBounds ? Judgement::accept : Judgement::reject;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    static Harness harness;

    harness.restore (harness.baseline);
    const auto before = harness.save();

    const bool accepted = tonvale::state::read (data, static_cast<int> (size), "Tonvale").has_value();
    const auto judgement = judge (data, size);
    if (judgement != Judgement::unknown && accepted != (judgement == Judgement::accept))
        std::abort();

    harness.processor.setStateInformation (data, static_cast<int> (size));
    const auto after = harness.save();

    if (! accepted)
    {
        if (after != before)
            std::abort();
    }
    else
    {
        // JUCE's reader takes some malformed text that its writer then puts
        // differently, so the bytes may change once; the settings may not.
        const auto settings = harness.settings();
        harness.restore (after);
        if (harness.settings() != settings)
            std::abort();

        harness.restore (harness.save());
        if (harness.settings() != settings)
            std::abort();
    }

    return 0;
}
