// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AccessibleElement.h"
#include "BrandFonts.h"
#include "ChoiceButtons.h"
#include "KeyboardView.h"
#include "OctaveStepper.h"
#include "PluginProcessor.h"
#include "TonvaleLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

// The plug-in's window. Everything is laid out in a 620 x 510 design space
// that the editor scales uniformly with the window's width.
class TonvaleEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 620;
    static constexpr int designHeight = 510;
    static constexpr int minWidth = 465, minHeight = 382;
    static constexpr int maxWidth = 1240, maxHeight = 1020;

    explicit TonvaleEditor (TonvaleProcessor&);
    ~TonvaleEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The height that goes with a width at the design's aspect ratio.
    static int heightForWidth (int width);

    class Content : public juce::Component
    {
    public:
        explicit Content (TonvaleProcessor&);
        ~Content() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        // Runs once per display refresh: repaints what shows the settings
        // when one of them changed, and tells assistive technology.
        void refresh();

        // "Db MAJOR": the tonic as spelled, the scale's name in capitals.
        static juce::String headingText (const std::vector<std::string>& names, const tonvale::Scale&);
        // The spelled notes, three spaces apart.
        static juce::String namesText (const std::vector<std::string>& names);

        // The last key and scale announced since the window opened; empty if none.
        const juce::String& getLastAnnouncement() const { return lastAnnouncement; }

        juce::Rectangle<int> getHintArea() const { return hintArea; }
        ChoiceButtons& getRootButtons() { return rootButtons; }
        ChoiceButtons& getScaleButtons() { return scaleButtons; }
        ChoiceButtons& getLayoutButtons() { return layoutButtons; }
        OctaveStepper& getOctaveStepper() { return octaveStepper; }
        KeyboardView& getKeyboard() { return keyboard; }

    private:
        // What paint draws with that never changes, made once.
        struct Lettering
        {
            explicit Lettering (const BrandFonts&);

            juce::Font title, signature, smallCaps, heading, names, footer;
            float titleWidth;
            juce::String footerVersion, footerAddress;
        };

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        // The heading, the advice and the notes, made again only when the
        // settings they show changed.
        void showTextsFor (const tonvale::Settings&);

        TonvaleProcessor& processor;
        juce::SharedResourcePointer<BrandFonts> fonts;
        const Lettering lettering { *fonts };
        std::optional<tonvale::Settings> textsShown;
        juce::String headingLine, hintLine, namesLine;
        ChoiceButtons rootButtons;
        ChoiceButtons scaleButtons;
        ChoiceButtons layoutButtons;
        OctaveStepper octaveStepper;
        KeyboardView keyboard;
        AccessibleElement headingElement;
        AccessibleElement hintElement;
        AccessibleElement footerElement;
        tonvale::Settings lastShown { 0, 0, tonvale::Layout::whiteKeys, 0 };
        tonvale::Settings lastAnnounced;
        juce::String lastAnnouncement;
        juce::Rectangle<int> hintArea;
        juce::VBlankAttachment vblank;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    Content& getContent() { return content; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    TonvaleProcessor& processorRef;
    TonvaleLookAndFeel lookAndFeel;
    Content content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvaleEditor)
};
