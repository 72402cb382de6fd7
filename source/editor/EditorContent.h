// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AccessibleElement.h"
#include "BrandFonts.h"
#include "ChoiceButtons.h"
#include "EditorConnection.h"
#include "KeyboardView.h"
#include "LibraryChooser.h"
#include "NoteToggles.h"
#include "OctaveStepper.h"
#include "SwitchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <vector>

// Everything the window shows, laid out in its 620 x 648 design space: the
// title, the rows of settings (the custom scale's two and the switch keys'
// among them), the key and scale with their notes, the switch zone's legend,
// the keyboard and the footer. EditorView scales it to the window.
class EditorContent : public juce::Component
{
public:
    explicit EditorContent (tonvale::EditorConnection&);
    ~EditorContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Runs once per display refresh: when a setting changed, tells the
    // controls, repaints what shows the settings and tells assistive
    // technology.
    void refresh();

    // The switch zone's keys as the window names them: "C1–B2".
    static juce::String zoneText (int zone);
    // What the zone's keys do, in a line ("C1–B1 ROOT   C2 SCALE −  …") and as
    // a screen reader says it.
    static juce::String legendText (int zone);
    static juce::String spokenLegend (int zone);

    // "Db MAJOR", "D CUSTOM": the tonic as spelled, the scale's name in capitals.
    static juce::String headingText (const std::vector<std::string>& names, const tonvale::Scale&);
    // The spelled notes, three spaces apart.
    static juce::String namesText (const std::vector<std::string>& names);

    // The last key and scale announced since the window opened; empty if none.
    const juce::String& getLastAnnouncement() const { return lastAnnouncement; }

    juce::Rectangle<int> getHintArea() const { return hintArea; }
    ChoiceButtons& getRootButtons() { return rootButtons; }
    ChoiceButtons& getScaleButtons() { return scaleButtons; }
    ChoiceButtons& getLayoutButtons() { return layoutButtons; }
    SwitchButton& getCustomSwitch() { return customSwitch; }
    LibraryChooser& getLibraryChooser() { return libraryChooser; }
    NoteToggles& getNoteToggles() { return noteToggles; }
    // The heading's font, shrunk when the name is too long for its place.
    const juce::Font& getHeadingFont() const { return headingFont; }
    OctaveStepper& getOctaveStepper() { return octaveStepper; }
    SwitchButton& getSwitchKeysSwitch() { return switchesSwitch; }
    OctaveStepper& getZoneStepper() { return zoneStepper; }
    SwitchButton& getProgramsSwitch() { return programsSwitch; }
    juce::Rectangle<int> getLegendArea() const { return legendArea; }
    KeyboardView& getKeyboard() { return keyboard; }

private:
    // What paint draws with that never changes, made once.
    struct Lettering
    {
        explicit Lettering (const BrandFonts&);

        juce::Font title, signature, smallCaps, heading, names, footer, legend;
        float titleWidth;
        juce::String footerVersion, footerAddress;
    };

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void toggleCustom();
    void toggle (tonvale::Setting);
    // The switch keys' row and the legend, as the window polls them.
    void showSwitches (const tonvale::Settings&);
    // The switch's label and light, as the window polls them.
    void showCustom (const tonvale::Settings&);
    // The heading, the advice and the notes, made again only when the
    // settings they show changed.
    void showTextsFor (const tonvale::Settings&);

    tonvale::EditorConnection& connection;
    juce::SharedResourcePointer<BrandFonts> fonts;
    const Lettering lettering { *fonts };
    std::optional<tonvale::Settings> textsShown;
    juce::String headingLine, hintLine, namesLine;
    juce::Font headingFont;
    ChoiceButtons rootButtons;
    ChoiceButtons scaleButtons;
    SwitchButton customSwitch;
    LibraryChooser libraryChooser;
    NoteToggles noteToggles;
    ChoiceButtons layoutButtons;
    OctaveStepper octaveStepper;
    SwitchButton switchesSwitch;
    OctaveStepper zoneStepper;
    SwitchButton programsSwitch;
    KeyboardView keyboard;
    AccessibleElement headingElement;
    AccessibleElement hintElement;
    AccessibleElement footerElement;
    AccessibleElement legendElement;
    tonvale::Settings lastShown;
    tonvale::Settings lastAnnounced;
    juce::String lastAnnouncement;
    juce::Rectangle<int> hintArea;
    juce::Rectangle<int> legendArea;
    juce::String legendLine;
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};
