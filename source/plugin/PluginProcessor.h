// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MusicModel.h"
#include "NoteRemapper.h"
#include "Parameters.h"
#include "SwitchKeys.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The object the host talks to: the settings, the MIDI rewriting on the
// audio thread and the saved state. It makes no sound of its own.
class TonvaleProcessor : public juce::AudioProcessor, private juce::Timer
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

    // The settings as they stand; safe on any thread.
    tonvale::Settings getSettings() const noexcept;
    // The scale that plays: the custom set, or the chosen scale of the
    // catalogue, whatever the stored index.
    tonvale::Scale getScale() const;

    // The note tracking of the audio thread: tests and fuzzers check its
    // tables and give it a smaller budget between blocks.
    tonvale::NoteRemapper& getRemapper() noexcept { return remapper; }
    const tonvale::NoteRemapper& getRemapper() const noexcept { return remapper; }

    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;
    // The editor's width as last laid out; 0 or less when none is remembered.
    std::atomic<int> editorWidth { 0 };

    juce::AudioParameterChoice* const rootParam;
    juce::AudioParameterChoice* const scaleParam;
    juce::AudioParameterChoice* const layoutParam;
    juce::AudioParameterInt* const octaveParam;
    juce::AudioParameterBool* const customParam;
    // The note one semitone above the root first.
    const std::array<juce::AudioParameterBool*, 11> intervalParams;
    juce::AudioParameterBool* const switchesParam;
    juce::AudioParameterInt* const zoneParam;
    juce::AudioParameterBool* const programsParam;

    // Each setting's parameter, in the settings' order.
    juce::RangedAudioParameter& parameterFor (tonvale::Setting setting) const noexcept
    {
        return *settingParams[static_cast<size_t> (setting)];
    }

    // Tells the host and the window of the settings that switch keys changed
    // on the audio thread, as if the player had moved them; the timer does
    // it on the message thread, and tests call it between blocks.
    void notifySwitchedSettings();

private:
    void timerCallback() override;
    // Sets what a switch changed, on the audio thread: the parameters' values
    // at once, for the presses that follow; the host hears of it later.
    void applySwitch (const tonvale::Settings& before, const tonvale::Settings& after) noexcept;

    void takeKeyboardEvents (const juce::MidiBuffer&, int numSamples);
    void rewriteBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool bypassed);

    const std::array<juce::RangedAudioParameter*, tonvale::numSettings> settingParams;
    // Set on the audio thread for each setting a switch changed.
    std::array<std::atomic<bool>, tonvale::numSettings> switched {};

    tonvale::NoteRemapper remapper;
    tonvale::SwitchKeys switchKeys;
    // The host's key presses and releases for the keyboard state, and the
    // notes clicked on screen that it hands back.
    juce::MidiBuffer keyboardEvents;
    // Where a block's rewritten events are written, then swapped with the
    // host's buffer.
    juce::MidiBuffer midiScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvaleProcessor)
};
