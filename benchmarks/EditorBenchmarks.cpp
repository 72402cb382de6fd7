// SPDX-License-Identifier: GPL-3.0-or-later

// A full paint of the editor at 1x and 2x, and a repaint of the keyboard,
// each beside filling the same image with one colour.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

// Paints the component with its children through a context made afresh for each call, so the scale
// never builds up from one paint to the next.
void paintInto (juce::Component& component, juce::Image& image, float scale)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
}

void editorPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    TonvaleProcessor processor;
    // Set before the editor is made. At argument 2 this is 1240, and the image takes its size from
    // the editor, so the paint itself stays at scale 1.
    processor.editorWidth = juce::roundToInt (620.0f * scale);
    TonvaleEditor editor (processor);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
        paintInto (editor, image, 1.0f);
}

// Works out its size from constants, 1240 by 1196 at argument 2, so they must follow the editor's
// size for the two times to compare.
void editorFill (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB,
                       juce::roundToInt (620.0f * scale),
                       juce::roundToInt (598.0f * scale),
                       true,
                       juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
    }
}

void keyboardPaint (benchmark::State& state)
{
    TonvaleProcessor processor;
    TonvaleEditor editor (processor);
    auto& keyboard = editor.getView().getContent().getKeyboard();
    juce::Image image (juce::Image::ARGB, keyboard.getWidth(), keyboard.getHeight(), true, juce::SoftwareImageType());
    // Nothing releases this note, so each iteration paints with it held.
    processor.keyboardState.noteOn (1, 64, 1.0f);

    for (auto _ : state)
        paintInto (keyboard, image, 1.0f);
}

void keyboardFill (benchmark::State& state)
{
    // Matches keyboardPaint's area only while the keyboard measures 564 by 128.
    juce::Image image (juce::Image::ARGB, 564, 128, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
    }
}

} // namespace

// The argument becomes part of the name, as in editorFill/1, by which the ratio table finds its
// pairs; a name it can't find drops that ratio silently.
BENCHMARK (editorFill)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (keyboardFill)->Unit (benchmark::kMicrosecond);
BENCHMARK (keyboardPaint)->Unit (benchmark::kMicrosecond);
