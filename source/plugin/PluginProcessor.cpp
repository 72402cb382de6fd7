// SPDX-License-Identifier: GPL-3.0-or-later

#include "PluginProcessor.h"

#include "MidiBufferWriter.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// JUCE's VST3 wrapper reports steps only for discrete parameters, and a host
// should see the octave and the zone as steps, not as a continuous range.
class SteppedParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

// A host may set a toggle to any number, even beyond 0 to 1; it plays as on
// or off, and reports itself so, as every normalised value must lie in 0 to 1.
class ToggleParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

juce::String octaveToText (int value, int /*maximumLength*/)
{
    return tonvale::valueText (tonvale::Setting::octave, value);
}

juce::String zoneToText (int value, int /*maximumLength*/)
{
    return tonvale::valueText (tonvale::Setting::zone, value);
}

// "C1", "c-1" or a bare octave number.
int zoneFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto number = trimmed.startsWithIgnoreCase ("C") ? trimmed.substring (1) : trimmed;
    return tonvale::valueFromPlain (tonvale::Setting::zone, number.getDoubleValue());
}

// Every choice a setting offers, named as Parameters.h names it.
juce::StringArray choicesOf (tonvale::Setting setting)
{
    const auto& info = tonvale::infoFor (setting);
    juce::StringArray choices;
    for (int value = info.minimum; value <= info.maximum; ++value)
        choices.add (tonvale::valueText (setting, value));
    return choices;
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (tonvale::Setting setting)
{
    const auto& info = tonvale::infoFor (setting);
    return std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { info.id, 1 }, info.name, choicesOf (setting), info.defaultValue);
}

template <typename ParameterType>
ParameterType* findParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* parameter = dynamic_cast<ParameterType*> (state.getParameter (id));
    jassert (parameter != nullptr);
    return parameter;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameters()
{
    const auto& octave = tonvale::infoFor (tonvale::Setting::octave);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeChoice (tonvale::Setting::root),
                makeChoice (tonvale::Setting::scale),
                makeChoice (tonvale::Setting::layout),
                std::make_unique<SteppedParameter> (
                    juce::ParameterID { octave.id, 1 },
                    octave.name,
                    octave.minimum,
                    octave.maximum,
                    octave.defaultValue,
                    juce::AudioParameterIntAttributes().withStringFromValueFunction (octaveToText)));

    // Added after the first four, the custom scale's version hint is 2 and
    // the switch keys' 3.
    for (const auto setting : tonvale::allSettings)
    {
        const auto& info = tonvale::infoFor (setting);
        const int version = setting < tonvale::Setting::switches ? 2 : 3;
        if (info.toggle)
            layout.add (std::make_unique<ToggleParameter> (
                juce::ParameterID { info.id, version }, info.name, info.defaultValue != 0));
        else if (setting == tonvale::Setting::zone)
            layout.add (std::make_unique<SteppedParameter> (juce::ParameterID { info.id, version },
                                                            info.name,
                                                            info.minimum,
                                                            info.maximum,
                                                            info.defaultValue,
                                                            juce::AudioParameterIntAttributes()
                                                                .withStringFromValueFunction (zoneToText)
                                                                .withValueFromStringFunction (zoneFromText)));
    }
    return layout;
}

std::array<juce::AudioParameterBool*, 11> findIntervals (juce::AudioProcessorValueTreeState& state)
{
    std::array<juce::AudioParameterBool*, 11> found {};
    for (int semitones = 1; semitones <= 11; ++semitones)
        found[(size_t) semitones - 1] =
            findParameter<juce::AudioParameterBool> (state, tonvale::infoFor (tonvale::intervalSetting (semitones)).id);
    return found;
}

// Only presses, releases and All Notes Off change the keyboard state's held
// keys. Long messages stay out: it would copy them onto the heap.
bool changesHeldKeys (const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes > 3)
        return false;
    const int type = event.data[0] & 0xF0;
    return type == 0x80 || type == 0x90 || (type == 0xB0 && event.numBytes >= 2 && event.data[1] == 123);
}

std::array<juce::RangedAudioParameter*, tonvale::numSettings> findSettings (juce::AudioProcessorValueTreeState& state)
{
    std::array<juce::RangedAudioParameter*, tonvale::numSettings> found {};
    for (const auto setting : tonvale::allSettings)
        found[(size_t) setting] = findParameter<juce::RangedAudioParameter> (state, tonvale::infoFor (setting).id);
    return found;
}

tonvale::MidiEvent toEvent (const juce::MidiMessageMetadata& event) noexcept
{
    return { event.data, event.numBytes, event.samplePosition };
}

} // namespace

TonvaleProcessor::TonvaleProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "Tonvale", createParameters())
    , rootParam (findParameter<juce::AudioParameterChoice> (apvts, "root"))
    , scaleParam (findParameter<juce::AudioParameterChoice> (apvts, "scale"))
    , layoutParam (findParameter<juce::AudioParameterChoice> (apvts, "layout"))
    , octaveParam (findParameter<juce::AudioParameterInt> (apvts, "octave"))
    , customParam (findParameter<juce::AudioParameterBool> (apvts, "custom"))
    , intervalParams (findIntervals (apvts))
    , switchesParam (findParameter<juce::AudioParameterBool> (apvts, "switches"))
    , zoneParam (findParameter<juce::AudioParameterInt> (apvts, "zone"))
    , programsParam (findParameter<juce::AudioParameterBool> (apvts, "programs"))
    , settingParams (findSettings (apvts))
{
    // The wrapper that made this instance has been named by now.
    if (wrapperType == wrapperType_VST3)
        remapper.setBudget (tonvale::OutputBudget::vst3());

    // Room for a busy block, so that the audio thread does not grow the
    // buffers while it plays.
    keyboardEvents.ensureSize (32768);
    midiScratch.ensureSize (65536);

    startTimerHz (30);
}

TonvaleProcessor::~TonvaleProcessor() { stopTimer(); }

const juce::String TonvaleProcessor::getName() const { return "Tonvale"; }

// Keys held and events waiting stay: hosts prepare again in the middle of a
// performance (Ardour at each bounce's start and end), and a release after it
// must still end the note its press started; forgotten, the note would stick.
void TonvaleProcessor::prepareToPlay (double, int) {}

void TonvaleProcessor::releaseResources() {}

void TonvaleProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    rewriteBlock (buffer, midiMessages, false);
}

void TonvaleProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    rewriteBlock (buffer, midiMessages, true);
}

// Hands the keyboard state the host's presses and releases and takes the
// notes clicked on screen since the last block, in one call under its lock,
// so that no click queued in between is lost. The clicks land at positions
// below numSamples; the host's events go in at numSamples, after them, so
// that placing the clicks never walks past the host's events.
void TonvaleProcessor::takeKeyboardEvents (const juce::MidiBuffer& midiMessages, int numSamples)
{
    keyboardEvents.clear();
    tonvale::MidiBufferWriter writer (keyboardEvents);
    for (const auto event : midiMessages)
        if (changesHeldKeys (event))
            writer.add (event.data, event.numBytes, numSamples);

    keyboardState.processNextMidiBuffer (keyboardEvents, 0, numSamples, true);
}

void TonvaleProcessor::rewriteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed)
{
    buffer.clear();
    const int numSamples = juce::jmax (1, buffer.getNumSamples());
    takeKeyboardEvents (midiMessages, numSamples);

    const auto readSettings = [this] { return getSettings(); };
    const auto add = [this, bypassed, &readSettings] (const juce::MidiMessageMetadata& event)
    {
        if (bypassed)
        {
            switchKeys.bypass (toEvent (event));
            remapper.addBypassed (toEvent (event));
            return;
        }

        // Switch keys see every event first; a switch sets the parameters at
        // once, so the presses after it read the new settings.
        using Route = tonvale::SwitchKeys::Route;
        const auto route =
            switchKeys.route (toEvent (event), switchesParam->get(), zoneParam->get(), programsParam->get());
        if (route == Route::pass)
        {
            remapper.add (toEvent (event), readSettings);
            return;
        }
        if (route == Route::takePress)
            remapper.release (event.data[0] & 0x0F, event.data[1], event.samplePosition);
        if (route == Route::takePress || route == Route::takeProgram)
        {
            const auto before = readSettings();
            const auto after = tonvale::SwitchKeys::switched (toEvent (event), before);
            if (after != before)
                applySwitch (before, after);
        }
    };

    // A click goes in after every host event at or before its position, as
    // addEvent would put it.
    auto click = keyboardEvents.cbegin();
    const auto addClicksBefore = [&] (int position)
    {
        const int end = juce::jmin (position, numSamples);
        for (; click != keyboardEvents.cend() && (*click).samplePosition < end; ++click)
            add (*click);
    };

    remapper.beginBlock();
    for (const auto event : midiMessages)
    {
        addClicksBefore (event.samplePosition);
        add (event);
    }
    addClicksBefore (numSamples);

    midiScratch.clear();
    tonvale::MidiBufferWriter writer (midiScratch);
    for (const auto event : remapper.endBlock())
        writer.add (event.data, event.numBytes, event.position);
    midiMessages.swapWith (midiScratch);
}

double TonvaleProcessor::getTailLengthSeconds() const { return 0.0; }

bool TonvaleProcessor::acceptsMidi() const { return true; }

bool TonvaleProcessor::producesMidi() const { return true; }

bool TonvaleProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TonvaleProcessor::createEditor() { return new TonvaleEditor (*this); }

bool TonvaleProcessor::hasEditor() const { return true; }

int TonvaleProcessor::getNumPrograms() { return 1; }

int TonvaleProcessor::getCurrentProgram() { return 0; }

void TonvaleProcessor::setCurrentProgram (int) {}

// Hosts list the single program, and a nameless one fails their checks.
const juce::String TonvaleProcessor::getProgramName (int) { return "Default"; }

void TonvaleProcessor::changeProgramName (int, const juce::String&) {}

void TonvaleProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is taken under the tree's lock with every pending value
    // flushed into it; the rest works on the private copy.
    auto state = apvts.copyState();
    state.setProperty ("editorWidth", editorWidth.load(), nullptr);

    // What plays: a switch on the audio thread reaches the tree only once
    // the host has heard of it, so until then its value is written here.
    for (const auto setting : tonvale::allSettings)
    {
        if (! switched[(size_t) setting].load (std::memory_order_acquire))
            continue;
        auto child = state.getChildWithProperty ("id", tonvale::infoFor (setting).id);
        auto& parameter = parameterFor (setting);
        if (child.isValid())
            child.setProperty ("value", parameter.convertFrom0to1 (parameter.getValue()), nullptr);
    }
    tonvale::state::write (state, destData);
}

void TonvaleProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = tonvale::state::read (data, sizeInBytes, apvts.state.getType());
    if (! restored)
        return;

    if (restored->editorWidth)
        editorWidth.store (*restored->editorWidth);

    auto& newState = restored->tree;

    // A parameter that the state does not mention keeps its current value:
    // its child is added here, in identifier order after the others, holding
    // that value, where the framework would reset the parameter to its default.
    const auto current = getSettings();
    const bool namesScale = newState.getChildWithProperty ("id", "scale").isValid();
    std::vector<tonvale::Setting> missing;
    for (const auto setting : tonvale::allSettings)
        if (! newState.getChildWithProperty ("id", tonvale::infoFor (setting).id).isValid())
            missing.push_back (setting);

    std::sort (missing.begin(),
               missing.end(),
               [] (auto a, auto b) { return std::strcmp (tonvale::infoFor (a).id, tonvale::infoFor (b).id) < 0; });
    for (const auto setting : missing)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", tonvale::infoFor (setting).id, nullptr);
        child.setProperty ("value", (float) tonvale::valueWhenUnnamed (setting, current, namesScale), nullptr);
        newState.appendChild (child, nullptr);
    }

    apvts.replaceState (newState);
}

tonvale::Settings TonvaleProcessor::getSettings() const noexcept
{
    tonvale::PitchSet customSet = tonvale::rootOnly;
    for (size_t i = 0; i < intervalParams.size(); ++i)
        if (intervalParams[i]->get())
            customSet = (tonvale::PitchSet) (customSet | (1u << (i + 1)));

    tonvale::Settings settings;
    settings.root = rootParam->getIndex();
    settings.scale = scaleParam->getIndex();
    settings.layout = tonvale::layoutFromIndex (layoutParam->getIndex());
    settings.octave = octaveParam->get();
    settings.custom = customParam->get();
    settings.customSet = customSet;
    settings.switches = switchesParam->get();
    settings.zone = zoneParam->get();
    settings.programs = programsParam->get();
    return settings;
}

void TonvaleProcessor::applySwitch (const tonvale::Settings& before, const tonvale::Settings& after) noexcept
{
    for (const auto setting : tonvale::allSettings)
    {
        const int value = tonvale::valueOf (after, setting);
        if (value == tonvale::valueOf (before, setting))
            continue;
        auto& parameter = parameterFor (setting);
        parameter.setValue (parameter.convertTo0to1 ((float) value));
        switched[(size_t) setting].store (true, std::memory_order_release);
    }
}

void TonvaleProcessor::notifySwitchedSettings()
{
    for (const auto setting : tonvale::allSettings)
    {
        if (! switched[(size_t) setting].exchange (false, std::memory_order_acquire))
            continue;
        auto& parameter = parameterFor (setting);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.getValue());
        parameter.endChangeGesture();
    }
}

void TonvaleProcessor::timerCallback() { notifySwitchedSettings(); }

tonvale::Scale TonvaleProcessor::getScale() const { return getSettings().getScale(); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TonvaleProcessor(); }
