// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The built bundle as a host sees it, through JUCE's own VST3 hosting code.

#include "Lv2Protocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tonvale::test
{

// The bundle this build made, unless TONVALE_VST3_BUNDLE in the environment
// names another: an installed or unpacked copy.
inline const juce::String bundlePath =
    juce::SystemStats::getEnvironmentVariable ("TONVALE_VST3_BUNDLE", TONVALE_VST3_BUNDLE);

inline std::unique_ptr<juce::PluginDescription> describeBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    if (types.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

// A new instance of the plug-in, or null with a test failure.
inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 44100.0, int blockSize = 512)
{
    const auto description = describeBundle();
    if (description == nullptr)
        return nullptr;

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// The folders from which the process has mapped a file of the given name.
inline juce::StringArray foldersMapping (const juce::String& fileName)
{
    juce::StringArray folders;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());
    for (const auto& line : lines)
    {
        const auto path = line.fromFirstOccurrenceOf ("/", true, false);
        if (path.endsWith ("/" + fileName))
            folders.addIfNotAlreadyThere (juce::File (path).getParentDirectory().getFullPathName());
    }
    return folders;
}

// The same plug-in built as LV2, found by its URI in the build's LV2 folder.
// JUCE's LV2 host also loads every bundle in ~/.lv2 and /usr/lib/lv2, and
// lilv keeps the first bundle it finds for a URI, so an installed copy would
// stand in for the build's own: ctest points HOME elsewhere for these tests,
// and the binary that was loaded must be the build's.
inline std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double sampleRate = 44100.0, int blockSize = 512)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (TONVALE_LV2_DIRECTORY), false, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, tonvale::lv2::pluginUri);
    if (types.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;

#if JUCE_LINUX
    // The kernel names mapped files by their real paths.
    const auto bundle = juce::File (TONVALE_LV2_DIRECTORY).getChildFile ("Tonvale.lv2").getFullPathName();
    const std::unique_ptr<char, decltype (&std::free)> real (realpath (bundle.toRawUTF8(), nullptr), &std::free);
    const auto loaded = foldersMapping ("tonvale_dsp.so");
    if (instance != nullptr && (real == nullptr || loaded != juce::StringArray (juce::String::fromUTF8 (real.get()))))
    {
        ADD_FAILURE() << "loaded the LV2 binary from " << loaded.joinIntoString (", ") << ", not from the build's "
                      << bundle << ": an installed copy is in the way";
        return nullptr;
    }
#endif
    return instance;
}

// The VST3 wrapper publishes each parameter under a hash of its identifier,
// beside its own bypass and MIDI-controller parameters; LV2 under a URI that
// ends in the identifier.
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto vstId = juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == vstId || hosted->getParameterID().endsWith (":" + id))
                return parameter;
    return nullptr;
}

} // namespace tonvale::test
