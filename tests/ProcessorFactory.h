// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// An instance of the plug-in as a given wrapper makes it: the wrapper type
// decides how much MIDI a block may send out.

#include "PluginProcessor.h"

#include <memory>

namespace tonvale::test
{

inline std::unique_ptr<TonvaleProcessor> makeProcessorAs (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<TonvaleProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

} // namespace tonvale::test
