// SPDX-License-Identifier: GPL-3.0-or-later

// Renders the editor to a PNG without a display, for the README:
//   TonvaleScreenshot out.png [width] [custom]
// With "custom", the window shows a custom scale: D Dorian with a raised
// 4th, which the library names Ukrainian Dorian.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: TonvaleScreenshot out.png [width] [custom]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const bool custom = argc > 3 && juce::String (argv[3]) == "custom";

    TonvaleProcessor processor;
    processor.editorWidth = argc > 2 ? juce::String (argv[2]).getIntValue() : 620;
    // A key of some interest: D Dorian, with two keys held.
    setPlain (*processor.rootParam, 2.0f);
    setPlain (*processor.scaleParam, 2.0f);
    processor.keyboardState.noteOn (1, 64, 0.8f);
    processor.keyboardState.noteOn (1, 69, 0.8f);

    if (custom)
    {
        // D E F G# A B C, counted in semitones above D.
        for (int semitones = 1; semitones <= 11; ++semitones)
        {
            const bool on = semitones == 2 || semitones == 3 || semitones == 6 || semitones == 7 || semitones == 9
                            || semitones == 10;
            setPlain (*processor.intervalParams[(size_t) semitones - 1], on ? 1.0f : 0.0f);
        }
        setPlain (*processor.customParam, 1.0f);
    }

    int exitCode = 1;
    {
        TonvaleEditor editor (processor);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        output.deleteFile();
        juce::FileOutputStream stream (output);
        juce::PNGImageFormat png;
        if (stream.openedOk() && png.writeImageToStream (image, stream))
            exitCode = 0;
    }

    if (exitCode == 0)
        std::cout << "Wrote " << output.getFullPathName() << "\n";
    return exitCode;
}
