#include "PluginProcessor.h"

#include "HostValueReport.h"
#include "PluginEditor.h"
#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace
{

// JUCE's VST3 wrapper reports steps only for discrete parameters, and a host
// should see the octave as seven steps, not as a continuous range.
class OctaveParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

juce::String octaveToText (int value, int /*maximumLength*/)
{
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameters()
{
    juce::StringArray scaleNames;
    for (const auto& scale : tonvale::scales())
        scaleNames.add (scale.name);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (
        std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "root", 1 },
            "Root",
            juce::StringArray { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" },
            0),
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "scale", 1 }, "Scale", scaleNames, 1),
        std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "layout", 1 }, "Keys", juce::StringArray { "White keys", "Black keys", "All keys" }, 0),
        std::make_unique<OctaveParameter> (
            juce::ParameterID { "octave", 1 },
            "Octave",
            -3,
            3,
            0,
            juce::AudioParameterIntAttributes().withStringFromValueFunction (octaveToText)));
    return layout;
}

template <typename ParameterType>
ParameterType* findParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* parameter = dynamic_cast<ParameterType*> (state.getParameter (id));
    jassert (parameter != nullptr);
    return parameter;
}

juce::uint8 dataByte (int value) noexcept { return static_cast<juce::uint8> (juce::jmin (value, 127)); }

} // namespace

TonvaleProcessor::TonvaleProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "Tonvale", createParameters())
    , rootParam (findParameter<juce::AudioParameterChoice> (apvts, "root"))
    , scaleParam (findParameter<juce::AudioParameterChoice> (apvts, "scale"))
    , layoutParam (findParameter<juce::AudioParameterChoice> (apvts, "layout"))
    , octaveParam (findParameter<juce::AudioParameterInt> (apvts, "octave"))
{
    resetNoteTracking();

    // The wrapper that made this instance has been named by now.
    if (wrapperType == wrapperType_VST3)
        outputLimiter.setBudget (tonvale::OutputBudget::vst3());
    else if (wrapperType == wrapperType_LV2)
        outputLimiter.setBudget (tonvale::OutputBudget::lv2());

    // Room for a busy block, so that the audio thread does not grow the
    // buffers while it plays.
    midiScratch.ensureSize (8192);
    keyboardEvents.ensureSize (8192);
}

TonvaleProcessor::~TonvaleProcessor() = default;

const juce::String TonvaleProcessor::getName() const { return "Tonvale"; }

void TonvaleProcessor::prepareToPlay (double, int)
{
    resetNoteTracking();
    keyboardState.reset();
    outputLimiter.reset();
    tonvale::reportValuesToLv2Host (*this);
}

void TonvaleProcessor::releaseResources() {}

void TonvaleProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    rewriteBlock (buffer, midiMessages, false);
}

// While the host bypasses the plug-in every key sounds itself, but the
// tracking goes on: a key pressed before the bypass still ends its mapped
// note, and a key pressed during it is released properly afterwards.
void TonvaleProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    rewriteBlock (buffer, midiMessages, true);
}

void TonvaleProcessor::mergeKeyboardState (juce::MidiBuffer& midiMessages, int numSamples)
{
    const auto isLong = [] (const juce::MidiMessageMetadata& event) { return event.numBytes > 3; };

    if (std::none_of (midiMessages.cbegin(), midiMessages.cend(), isLong))
    {
        keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);
        return;
    }

    // The keyboard state would copy a long system-exclusive message onto the
    // heap, and only notes and controllers change the held keys, so it gets
    // just those. They go in at position -1, ahead of the on-screen clicks
    // that the same call adds at 0 and later: one call, so that no click
    // queued in between is lost.
    keyboardEvents.clear();
    for (const auto event : midiMessages)
        if (! isLong (event))
            keyboardEvents.addEvent (event.data, event.numBytes, -1);

    keyboardState.processNextMidiBuffer (keyboardEvents, 0, numSamples, true);
    midiMessages.addEvents (keyboardEvents, 0, -1, 0);
}

void TonvaleProcessor::rewriteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed)
{
    buffer.clear();
    mergeKeyboardState (midiMessages, juce::jmax (1, buffer.getNumSamples()));

    midiScratch.clear();
    outputCost = outputLimiter.takeCarried (midiScratch);

    for (const auto event : midiMessages)
    {
        const auto* data = event.data;
        const int position = event.samplePosition;
        const int type = data[0] & 0xF0;
        const int channel = data[0] & 0x0F;

        if ((type == 0x80 || type == 0x90) && event.numBytes >= 3)
        {
            const int key = data[1] & 0x7F;
            const int velocity = data[2];

            if (type == 0x80 || velocity == 0)
            {
                releaseKey (channel, key, velocity, position);
                continue;
            }

            // A key pressed again without a release first lets go of its note.
            if (mappedNote[(size_t) channel][(size_t) key] >= 0)
                releaseKey (channel, key, 0, position);

            const auto note = bypassed ? std::optional<int> (key)
                                       : tonvale::mapKey (key,
                                                          rootParam->getIndex(),
                                                          getScale(),
                                                          tonvale::layoutFromIndex (layoutParam->getIndex()),
                                                          octaveParam->get());
            if (! note.has_value())
                continue;

            auto& count = soundingCount[(size_t) channel][(size_t) *note];

            // Another held key already sounds this note: retrigger it, so the
            // instrument sees one note-off for every note-on.
            if (count > 0)
            {
                const juce::uint8 off[] { static_cast<juce::uint8> (0x80 | channel), dataByte (*note), 0 };
                emit (off, 3, position);
            }

            ++count;
            mappedNote[(size_t) channel][(size_t) key] = *note;

            const juce::uint8 on[] { data[0], dataByte (*note), dataByte (velocity) };
            emit (on, 3, position);
        }
        else if (type == 0xA0 && event.numBytes >= 3)
        {
            const int note = mappedNote[(size_t) channel][(size_t) (data[1] & 0x7F)];
            if (note >= 0)
            {
                const juce::uint8 pressure[] { data[0], dataByte (note), static_cast<juce::uint8> (data[2] & 0x7F) };
                emit (pressure, 3, position);
            }
        }
        else
        {
            // All Sound Off and All Notes Off silence the channel in the
            // instrument, so its tracking starts again from nothing.
            if (type == 0xB0 && event.numBytes >= 2 && (data[1] == 120 || data[1] == 123))
            {
                mappedNote[(size_t) channel].fill (-1);
                soundingCount[(size_t) channel].fill (0);
            }

            emit (data, event.numBytes, position);
        }
    }

    outputLimiter.limit (midiScratch, outputCost);
    midiMessages.swapWith (midiScratch);
}

void TonvaleProcessor::releaseKey (int channel, int key, int releaseVelocity, int samplePosition)
{
    auto& mapped = mappedNote[(size_t) channel][(size_t) key];
    if (mapped < 0)
        return;

    const int note = mapped;
    mapped = -1;

    if (--soundingCount[(size_t) channel][(size_t) note] == 0)
    {
        const juce::uint8 off[] { static_cast<juce::uint8> (0x80 | channel),
                                  dataByte (note),
                                  dataByte (releaseVelocity) };
        emit (off, 3, samplePosition);
    }
}

void TonvaleProcessor::emit (const juce::uint8* data, int numBytes, int samplePosition)
{
    midiScratch.addEvent (data, numBytes, samplePosition);
    outputCost += outputLimiter.getBudget().costOf (numBytes);
}

void TonvaleProcessor::resetNoteTracking()
{
    for (auto& channel : mappedNote)
        channel.fill (-1);
    for (auto& channel : soundingCount)
        channel.fill (0);
}

bool TonvaleProcessor::noteTablesAgree() const noexcept
{
    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        std::array<int, numNotes> keysPerNote {};
        for (const int note : mappedNote[channel])
        {
            if (note < -1 || note >= numNotes)
                return false;
            if (note >= 0)
                ++keysPerNote[(size_t) note];
        }

        if (keysPerNote != soundingCount[channel])
            return false;
    }
    return true;
}

double TonvaleProcessor::getTailLengthSeconds() const { return 0.0; }

bool TonvaleProcessor::acceptsMidi() const { return true; }

bool TonvaleProcessor::producesMidi() const { return true; }

bool TonvaleProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TonvaleProcessor::createEditor() { return new TonvaleEditor (*this); }

bool TonvaleProcessor::hasEditor() const { return true; }

int TonvaleProcessor::getNumPrograms() { return 1; }

int TonvaleProcessor::getCurrentProgram() { return 0; }

void TonvaleProcessor::setCurrentProgram (int) { tonvale::reportValuesToLv2Host (*this); }

// Hosts list the single program, and a nameless one fails their checks.
const juce::String TonvaleProcessor::getProgramName (int) { return "Default"; }

void TonvaleProcessor::changeProgramName (int, const juce::String&) {}

void TonvaleProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is taken under the tree's lock with every pending value
    // flushed into it; the rest works on the private copy.
    auto state = apvts.copyState();
    state.setProperty ("editorWidth", editorWidth.load(), nullptr);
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
    juce::StringArray missing;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! newState.getChildWithProperty ("id", ranged->getParameterID()).isValid())
                missing.add (ranged->getParameterID());

    missing.sort (false);
    for (const auto& id : missing)
    {
        auto* parameter = apvts.getParameter (id);
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        newState.appendChild (child, nullptr);
    }

    apvts.replaceState (newState);
    tonvale::reportValuesToLv2Host (*this);
}

const tonvale::Scale& TonvaleProcessor::getScale() const
{
    const auto& catalogue = tonvale::scales();
    const int index = juce::jlimit (0, static_cast<int> (catalogue.size()) - 1, scaleParam->getIndex());
    return catalogue[static_cast<size_t> (index)];
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TonvaleProcessor(); }
