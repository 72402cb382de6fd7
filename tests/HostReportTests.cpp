// SPDX-License-Identifier: GPL-3.0-or-later

// What each wrapper's host hears of the settings when nobody changed them:
// the LV2 wrapper passes on to its host every parameter its listener sees
// change, and tells it nothing else; the VST3 wrapper records the same
// notice as an edit by the user.

#include "ProcessorFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{

// The wrapper's view: the last value told for each parameter index.
struct HostEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        told[index] = value;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> told;
    int gestures = 0;
};

struct Occasion
{
    const char* name;
    std::function<void (TonvaleProcessor&)> happen;
};

const Occasion occasions[] {
    { "start", [] (TonvaleProcessor& p) { p.prepareToPlay (48000.0, 512); } },
    // The settings the instance already has: restoring them changes nothing.
    { "state restored",
      [] (TonvaleProcessor& p)
      {
          juce::MemoryBlock state;
          p.getStateInformation (state);
          p.setStateInformation (state.getData(), (int) state.getSize());
      } },
    { "preset selected", [] (TonvaleProcessor& p) { p.setCurrentProgram (0); } },
};

class HostReport : public ::testing::TestWithParam<Occasion>
{
protected:
    std::unique_ptr<TonvaleProcessor> makeAs (juce::AudioProcessor::WrapperType type)
    {
        auto processor = tonvale::test::makeProcessorAs (type);
        // Not the defaults, so that a value told is the one it has.
        processor->scaleParam->setValueNotifyingHost (processor->scaleParam->convertTo0to1 (2.0f));
        processor->octaveParam->setValueNotifyingHost (processor->octaveParam->convertTo0to1 (-2.0f));
        return processor;
    }
};

INSTANTIATE_TEST_SUITE_P (Occasions,
                          HostReport,
                          ::testing::ValuesIn (occasions),
                          [] (const auto& info)
                          { return juce::String (info.param.name).removeCharacters (" ").toStdString(); });

TEST_P (HostReport, AnLv2HostIsToldEveryValue)
{
    auto processor = makeAs (juce::AudioProcessor::wrapperType_LV2);
    HostEar ear;
    processor->addListener (&ear);
    GetParam().happen (*processor);
    processor->removeListener (&ear);

    const auto& parameters = processor->getParameters();
    ASSERT_EQ (ear.told.size(), (size_t) parameters.size());
    for (auto* parameter : parameters)
        EXPECT_EQ (ear.told[parameter->getParameterIndex()], parameter->getValue()) << parameter->getName (20);
    EXPECT_EQ (processor->scaleParam->getCurrentValueAsText(), "Dorian");
    EXPECT_EQ (ear.gestures, 0);
}

TEST_P (HostReport, OtherHostsHearNothing)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3,
                             juce::AudioProcessor::wrapperType_Standalone,
                             juce::AudioProcessor::wrapperType_Undefined })
    {
        auto processor = makeAs (type);
        HostEar ear;
        processor->addListener (&ear);
        GetParam().happen (*processor);
        processor->removeListener (&ear);

        EXPECT_TRUE (ear.told.empty()) << juce::AudioProcessor::getWrapperTypeDescription (type);
        EXPECT_EQ (ear.gestures, 0);
    }
}

} // namespace
