// Reading a saved state: the plug-in's reader beside the framework's
// parseXML and ValueTree::fromXml on the same text, in the same run, for the
// state a new instance saves and for one that holds as many names as a state
// may.

#include "PluginProcessor.h"
#include "SavedState.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

juce::MemoryBlock blobHolding (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return blob;
}

juce::MemoryBlock stateBlob (int which)
{
    if (which == 0)
    {
        TonvaleProcessor processor;
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tonvale editorWidth=\"32\"";
    if (which == 1)
    {
        for (int i = 2; i < tonvale::state::maxNames; ++i)
            root += " n" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
        return blobHolding (root + "/>");
    }

    root += ">";
    for (int i = 2; i + 1 < tonvale::state::maxNames; i += 2)
        root += "<e" + std::to_string (i) + " n=\"" + std::to_string (i) + "\"/>";
    return blobHolding (root + "</Tonvale>");
}

// Every name read is pooled for good, and a bigger pool makes every later
// read search longer. So all the names of every case are pooled before the
// first one is timed, whichever runs first.
juce::MemoryBlock pooledStateBlob (int which)
{
    static const bool allPooled = []
    {
        for (int i = 0; i < 3; ++i)
        {
            const auto blob = stateBlob (i);
            tonvale::state::read (blob.getData(), static_cast<int> (blob.getSize()), "Tonvale");
        }
        return true;
    }();
    juce::ignoreUnused (allPooled);
    return stateBlob (which);
}

// 0: the state a new instance saves; 1: a root with maxNames names, nearly
// all its attributes; 2: as many names spread over children with one
// attribute each.
void stateRead (benchmark::State& state)
{
    const auto blob = pooledStateBlob (static_cast<int> (state.range (0)));
    const juce::Identifier type ("Tonvale");
    for (auto _ : state)
    {
        auto restored = tonvale::state::read (blob.getData(), static_cast<int> (blob.getSize()), type);
        benchmark::DoNotOptimize (restored);
    }
}

void stateReadFramework (benchmark::State& state)
{
    const auto blob = pooledStateBlob (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                                                 static_cast<int> (blob.getSize()) - 9));
        auto tree = juce::ValueTree::fromXml (*xml);
        benchmark::DoNotOptimize (tree);
    }
}

} // namespace

BENCHMARK (stateReadFramework)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRead)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
