#pragma once

#include "MidiOutputLimiter.h"
#include "MusicModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The object the host talks to: the four settings, the MIDI rewriting on the
// audio thread and the saved state. It makes no sound of its own.
class TonvaleProcessor : public juce::AudioProcessor
{
public:
    TonvaleProcessor();
    ~TonvaleProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    // No double-precision processing: the audio output is silence anyway.
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The chosen scale of the catalogue, whatever the stored index.
    const tonvale::Scale& getScale() const;

    // True when every sounding count equals the number of keys mapped to its
    // note. A self-check for tests and fuzzers; call it between blocks.
    bool noteTablesAgree() const noexcept;

    // True while events of a block that was too full for the format wait to
    // go out at the start of the next one.
    bool hasHeldBackOutput() const noexcept { return outputLimiter.hasCarried(); }
    const tonvale::OutputBudget& getOutputBudget() const noexcept { return outputLimiter.getBudget(); }
    // The wrapper's format sets the budget. The MIDI fuzzer gives a smaller
    // one of the same unit, so that blocks overflow it without thousands of
    // events, each of which juce::MidiBuffer places by walking from the first.
    void setOutputBudget (tonvale::OutputBudget budget) noexcept { outputLimiter.setBudget (budget); }

    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;
    // The editor's width as last laid out; 0 or less when none is remembered.
    std::atomic<int> editorWidth { 0 };

    juce::AudioParameterChoice* const rootParam;
    juce::AudioParameterChoice* const scaleParam;
    juce::AudioParameterChoice* const layoutParam;
    juce::AudioParameterInt* const octaveParam;

private:
    void resetNoteTracking();
    void mergeKeyboardState (juce::MidiBuffer&, int numSamples);
    void rewriteBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool bypassed);
    void releaseKey (int channel, int key, int releaseVelocity, int samplePosition);
    void emit (const juce::uint8* data, int numBytes, int samplePosition);

    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;

    // Per channel: the note each input key sounds (-1 for none), and how many
    // keys sound each output note. A count always equals the number of keys
    // mapped to its note, so a note-off goes out only when the last key that
    // holds the note lets go.
    std::array<std::array<int, numNotes>, numChannels> mappedNote {};
    std::array<std::array<int, numNotes>, numChannels> soundingCount {};
    juce::MidiBuffer midiScratch;
    // The host's notes for the keyboard state and the notes clicked on screen.
    juce::MidiBuffer keyboardEvents;
    // What the block's output costs of the format's budget so far.
    int outputCost = 0;
    tonvale::MidiOutputLimiter outputLimiter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvaleProcessor)
};
