// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tonvale
{

// Tells an LV2 host every parameter's value with the next block.
//
// JUCE 7's LV2 wrapper sends the host a patch:Set only for a parameter that
// its listener saw change since the last block, and drops a host's patch:Get
// before the plug-in could see it. So a host learns nothing of values it did
// not set itself: not the defaults, not what a state or preset restored.
// Naming each parameter to the listeners as changed, with the value it
// already has, makes the wrapper send all of them.
//
// Other wrappers take the same call for an edit the user made, which their
// host would record, so they are left alone. Not for the audio thread: the
// parameters' listener lists are locked.
inline void reportValuesToLv2Host (juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

} // namespace tonvale
