// SPDX-License-Identifier: GPL-3.0-or-later

// Reading a saved state: the plug-in's reader beside the framework's
// parseXML and ValueTree::fromXml on the same text, in the same run, for the
// state a new instance saves and for one that holds as many names as a state
// may.

#include "PluginProcessor.h"
#include "SavedState.h"
#include "StateBlob.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace
{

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
        return tonvale::test::stateBlobHolding (root + "/>");
    }

    root += ">";
    for (int i = 2; i + 1 < tonvale::state::maxNames; i += 2)
        root += "<e" + std::to_string (i) + " n=\"" + std::to_string (i) + "\"/>";
    return tonvale::test::stateBlobHolding (root + "</Tonvale>");
}

// 0: the state a new instance saves; 1: a root with maxNames names, nearly
// all its attributes; 2: as many names spread over children with one
// attribute each.
void stateRead (benchmark::State& state)
{
    const auto blob = stateBlob (static_cast<int> (state.range (0)));
    const juce::Identifier type ("Tonvale");
    for (auto _ : state)
    {
        auto restored = tonvale::state::read (blob.getData(), static_cast<int> (blob.getSize()), type);
        benchmark::DoNotOptimize (restored);
    }
}

void stateReadFramework (benchmark::State& state)
{
    const auto blob = stateBlob (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                                                 static_cast<int> (blob.getSize()) - 9));
        auto tree = juce::ValueTree::fromXml (*xml);
        benchmark::DoNotOptimize (tree);
    }
}

// Expat alone, reporting nothing: what any reader built on it pays before it
// makes a single name or property.
void stateParseExpatAlone (benchmark::State& state)
{
    const auto blob = stateBlob (static_cast<int> (state.range (0)));
    const auto* text = static_cast<const char*> (blob.getData()) + 8;
    const auto length = static_cast<int> (blob.getSize()) - 9;
    for (auto _ : state)
    {
        auto* parser = XML_ParserCreate ("UTF-8");
        XML_SetHashSalt (parser, 1);
        benchmark::DoNotOptimize (XML_Parse (parser, text, length, XML_TRUE));
        XML_ParserFree (parser);
    }
}

} // namespace

// Both readers pool every name for good, and a bigger pool makes every later
// search in it longer. So each case runs with both readers one after the
// other, the state a new instance saves first: there both see the few names
// a plug-in's own pool holds, and in each later case both see the same pool.
BENCHMARK (stateReadFramework)->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRead)->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateReadFramework)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRead)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateReadFramework)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRead)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateParseExpatAlone)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
