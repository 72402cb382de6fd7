// SPDX-License-Identifier: GPL-3.0-or-later

// Renders the editor to a PNG without a display, for the README:
//   TonvaleScreenshot out.png [width]

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: TonvaleScreenshot out.png [width]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    TonvaleProcessor processor;
    processor.editorWidth = argc > 2 ? juce::String (argv[2]).getIntValue() : 620;
    // A key of some interest: D Dorian, with two keys held.
    processor.rootParam->setValueNotifyingHost (processor.rootParam->convertTo0to1 (2.0f));
    processor.scaleParam->setValueNotifyingHost (processor.scaleParam->convertTo0to1 (2.0f));
    processor.keyboardState.noteOn (1, 64, 0.8f);
    processor.keyboardState.noteOn (1, 69, 0.8f);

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
