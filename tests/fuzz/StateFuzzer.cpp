// Any bytes a project file may hold, handed to setStateInformation. Nothing
// may crash, a rejected blob changes nothing, and whatever is accepted
// survives saving and reloading, twice, with the same settings.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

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

// Whether the blob must be ignored, decided apart from the processor's code.
bool mustBeRejected (const juce::uint8* data, size_t size)
{
    if (size < 9 || std::memcmp (data, "VC2!", 4) != 0)
        return true;

    juce::int32 length;
    std::memcpy (&length, data + 4, 4);
    if (length <= 0)
        return true;

    const auto* text = reinterpret_cast<const char*> (data + 8);
    const auto available = std::min (static_cast<size_t> (length), size - 8);
    const auto textLength = strnlen (text, available);
    if (textLength == 0 || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (textLength)))
        return true;

    // JUCE's reader hangs on a processing instruction inside the root element.
    const auto document = juce::String::fromUTF8 (text, static_cast<int> (textLength));
    int rootStart = -1;
    for (int i = 0; i + 1 < document.length() && rootStart < 0; ++i)
        if (document[i] == '<' && document[i + 1] != '?' && document[i + 1] != '!')
            rootStart = i;
    if (rootStart >= 0 && document.substring (rootStart).contains ("<?"))
        return true;

    const auto xml = juce::parseXML (document);
    return xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("tonvale");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    static Harness harness;

    harness.restore (harness.baseline);
    const auto before = harness.save();

    harness.processor.setStateInformation (data, static_cast<int> (size));
    const auto after = harness.save();

    if (mustBeRejected (data, size))
    {
        if (after != before)
            std::abort();
    }
    else
    {
        // JUCE's reader takes some malformed text that its writer then puts
        // differently, so the bytes may change once; the settings may not.
        const auto accepted = harness.settings();
        harness.restore (after);
        if (harness.settings() != accepted)
            std::abort();

        harness.restore (harness.save());
        if (harness.settings() != accepted)
            std::abort();
    }

    return 0;
}
