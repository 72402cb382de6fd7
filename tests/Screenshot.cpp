// SPDX-License-Identifier: GPL-3.0-or-later

// Renders the editor to a PNG without a display, for the README:
//   TonvaleScreenshot out.png [width] [custom|switches]
// With "custom", the window shows a custom scale: D Dorian with a raised
// 4th, which the library names Ukrainian Dorian. With "switches", Switch keys
// are on with the zone at C4, over the on-screen keyboard's upper octaves.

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
        std::cerr << "usage: TonvaleScreenshot out.png [width] [custom|switches]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const bool custom = argc > 3 && juce::String (argv[3]) == "custom";
    const bool switches = argc > 3 && juce::String (argv[3]) == "switches";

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

    if (switches)
    {
        setPlain (*processor.switchesParam, 1.0f);
        setPlain (*processor.zoneParam, 4.0f);
        processor.keyboardState.noteOff (1, 64, 0.0f);
        processor.keyboardState.noteOff (1, 69, 0.0f);
        processor.keyboardState.noteOn (1, 55, 0.8f);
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
