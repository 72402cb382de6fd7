// SPDX-License-Identifier: GPL-3.0-or-later

// The editor as assistive technology and the computer keyboard reach it:
// the tree of accessibility handlers walked through JUCE's public calls, its
// actions invoked, keys sent through the window's peer, and the focus mark
// checked pixel by pixel. A handler exists only for a window on a display,
// so these run under Xvfb (scripts/with-xvfb.sh).

#include "ComponentTestHelpers.h"
#include "ExpectedNames.h"
#include "MidiTestHelpers.h"
#include "Palette.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ScaleLibrary.h"
#include "SwitchKeys.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace
{

using tonvale::test::countPixels;
using tonvale::test::pumpMessages;
using tonvale::test::render;

// Waits, pumping messages, until the condition holds or a time only a hang uses up.
bool runUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000u;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        juce::Thread::sleep (5);
    }
    return condition();
}

void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

//==============================================================================
// One element of the tree as a screen reader meets it.
struct Element
{
    int depth;
    juce::AccessibilityRole role;
    juce::String title;
    juce::String value;
    bool checked;
};

const char* roleName (juce::AccessibilityRole role)
{
    switch (role)
    {
        case juce::AccessibilityRole::group:
            return "group";
        case juce::AccessibilityRole::radioButton:
            return "radio button";
        case juce::AccessibilityRole::button:
            return "button";
        case juce::AccessibilityRole::slider:
            return "slider";
        case juce::AccessibilityRole::staticText:
            return "text";
        case juce::AccessibilityRole::toggleButton:
            return "toggle button";
        case juce::AccessibilityRole::comboBox:
            return "combo box";
        default:
            return "other";
    }
}

std::string describe (const Element& e)
{
    std::ostringstream out;
    out << std::string ((size_t) e.depth * 2, ' ') << roleName (e.role) << " \"" << e.title << "\"";
    if (e.value.isNotEmpty())
        out << " = \"" << e.value << "\"";
    if (e.checked)
        out << " (checked)";
    return out.str();
}

void walk (juce::AccessibilityHandler& handler, int depth, std::vector<Element>& out)
{
    for (auto* child : handler.getChildren())
    {
        const auto* value = child->getValueInterface();
        out.push_back ({ depth,
                         child->getRole(),
                         child->getTitle(),
                         value != nullptr ? value->getCurrentValueAsString() : juce::String(),
                         child->getCurrentState().isChecked() });
        walk (*child, depth + 1, out);
    }
}

// The tree as lines of text, so that a difference shows as one.
std::vector<std::string> treeOf (juce::AccessibilityHandler& root)
{
    std::vector<Element> elements;
    walk (root, 0, elements);
    std::vector<std::string> lines;
    for (const auto& e : elements)
        lines.push_back (describe (e));
    return lines;
}

const char* const rootWords[] { "C", "C sharp", "D", "E flat", "E", "F", "F sharp", "G", "A flat", "A", "B flat", "B" };
const char* const keyWords[] {
    "C", "C sharp", "D", "D sharp", "E", "F", "F sharp", "G", "G sharp", "A", "A sharp", "B"
};

// A piano key's own name: "C4", "F sharp 4".
juce::String keyName (int note)
{
    const juce::String word = keyWords[note % 12];
    return word + (word.length() > 1 ? " " : "") + juce::String (note / 12 - 1);
}

struct Settings
{
    const char* what;
    int root, scale, layout, octave;
    const char* octaveText;
    const char* heading;
    const char* hint;
    // What some keys say; every other key begins with its own name.
    std::map<int, const char*> keys;
    const char* announcement;
    // The twelve notes from the root up as spelled, a star on those that play.
    const char* notes;
    bool custom = false;
    tonvale::PitchSet set = tonvale::minorSet;
    const char* library = "none";
    bool switches = false;
    int zone = 1;
    bool programs = false;
    const char* legend = "";
};

const Settings cases[] {
    { "a new instance",
      0,
      1,
      0,
      0,
      "0",
      "C Minor: C, D, E flat, F, G, A flat, B flat",
      "Octaves line up with the keys",
      { { 60, "C4, tonic" },
        { 62, "D4" },
        { 64, "E4, plays E flat 4" },
        { 66, "F sharp 4, silent" },
        { 83, "B5, plays B flat 5" } },
      "",
      "C* Db D* Eb* E F* Gb G* Ab* A Bb* B" },
    { "D Dorian",
      2,
      2,
      0,
      0,
      "0",
      "D Dorian: D, E, F, G, A, B, C",
      "Octaves line up with the keys",
      { { 60, "C4, plays D4, tonic" }, { 61, "C sharp 4, silent" }, { 65, "F4, plays G4" }, { 59, "B3, plays C4" } },
      "D Dorian",
      "D* Eb E* F* F# G* Ab A* Bb B* C* C#" },
    { "F sharp Major",
      6,
      0,
      0,
      0,
      "0",
      "F sharp Major: F sharp, G sharp, A sharp, B, C sharp, D sharp, E sharp",
      "Octaves line up with the keys",
      { { 60, "C4, plays F sharp 4, tonic" }, { 71, "B4, plays E sharp 5" }, { 65, "F4, plays B4" } },
      "F sharp Major",
      "F#* G G#* A A#* B* C C#* D D#* E E#*" },
    { "C Major Pentatonic on the black keys, an octave down",
      0,
      9,
      1,
      -1,
      "minus 1",
      "C Major Pentatonic: C, D, E, G, A",
      "Octaves line up with the keys",
      { { 61, "C sharp 4, plays C3, tonic" }, { 60, "C4, silent" }, { 70, "A sharp 4, plays A3" } },
      "C Major Pentatonic, Black keys, Octave minus 1",
      "C* Db D* Eb E* F F# G* Ab A* Bb B" },
    { "Blues on all keys, three octaves up",
      0,
      11,
      2,
      3,
      "plus 3",
      "C Blues: C, E flat, F, G flat, G, B flat",
      "Every key plays the next note",
      { { 60, "C4, plays C7, tonic" }, { 83, "B5, silent" } },
      "C Blues, All keys, Octave plus 3",
      "C* Db D Eb* E F* Gb* G* Ab A Bb* B" },
    { "D Dorian with a raised 4th, as a custom scale: the library's Ukrainian Dorian",
      2,
      2,
      0,
      0,
      "0",
      "D Ukrainian Dorian: D, E, F, G sharp, A, B, C",
      "Octaves line up with the keys",
      { { 60, "C4, plays D4, tonic" }, { 65, "F4, plays G sharp 4" }, { 61, "C sharp 4, silent" } },
      "D Ukrainian Dorian, White keys, Octave 0",
      "D* Eb E* F* F# G G#* A* Bb B* C* C#",
      true,
      0x6CD,
      "Ukrainian Dorian" },
    { "and a minor 2nd added: a set no scale is named for",
      2,
      2,
      0,
      0,
      "0",
      "D Custom: D, E flat, E, F, G sharp, A, B, C",
      "8 notes: octaves shift across the keys",
      { { 60, "C4, plays D4, tonic" }, { 62, "D4, plays E flat 4" }, { 67, "G4, plays G sharp 4" } },
      "D Custom",
      "D* Eb* E* F* F# G G#* A* Bb B* C* C#",
      true,
      0x6CF },
    { "switch keys on, the zone at C4 over the keyboard's upper two octaves",
      2,
      2,
      0,
      0,
      "0",
      "D Dorian: D, E, F, G, A, B, C",
      "Octaves line up with the keys",
      { { 59, "B3, plays C4" },
        { 60, "C4, switch: root C" },
        { 61, "C sharp 4, switch: root C sharp" },
        { 72, "C5, switch: previous scale" },
        { 74, "D5, switch: next scale" },
        { 76, "E5, switch: octave down" },
        { 77, "F5, switch: octave up" },
        { 79, "G5, switch: keys" },
        { 81, "A5, switch: custom scale" },
        { 83, "B5, switch: nothing" } },
      "D Dorian",
      "D* Eb E* F* F# G* Ab A* Bb B* C* C#",
      false,
      tonvale::minorSet,
      "none",
      true,
      4,
      true,
      "Switch zone: C4 to B4 set the root; C5 previous scale; D5 next scale; E5 octave down; F5 octave up; G5 keys; A5 "
      "custom scale" },
};

std::vector<std::string> expectedTree (const Settings& s)
{
    std::vector<Element> e;
    const auto group = [&e] (const juce::String& title) {
        e.push_back ({ 0, juce::AccessibilityRole::group, title, {}, false });
    };
    const auto radios = [&e] (const char* const* names, int count, int chosen)
    {
        for (int i = 0; i < count; ++i)
            e.push_back ({ 1, juce::AccessibilityRole::radioButton, names[i], {}, i == chosen });
    };

    group ("Root");
    radios (rootWords, 12, s.root);
    group ("Scale");
    radios (tonvale::test::scaleNames.data(), 14, s.scale);
    e.push_back ({ 0, juce::AccessibilityRole::toggleButton, "Custom scale", {}, s.custom });
    e.push_back ({ 0, juce::AccessibilityRole::comboBox, "Scale library", s.library, false });
    group ("Notes");
    for (const auto& note : juce::StringArray::fromTokens (s.notes, " ", ""))
        e.push_back ({ 1,
                       juce::AccessibilityRole::toggleButton,
                       juce::String (tonvale::spokenName (note.trimCharactersAtEnd ("*").toStdString())),
                       {},
                       note.endsWith ("*") });
    group ("Keys");
    radios (tonvale::test::layoutNames.data(), 3, s.layout);
    group ("Octave");
    e.push_back ({ 1, juce::AccessibilityRole::button, "Octave down", {}, false });
    e.push_back ({ 1, juce::AccessibilityRole::slider, "Octave", s.octaveText, false });
    e.push_back ({ 1, juce::AccessibilityRole::button, "Octave up", {}, false });
    e.push_back ({ 0, juce::AccessibilityRole::toggleButton, "Switch keys", {}, s.switches });
    group ("Switch zone");
    e.push_back ({ 1, juce::AccessibilityRole::button, "Switch zone down", {}, false });
    e.push_back ({ 1,
                   juce::AccessibilityRole::slider,
                   "Switch zone",
                   "C" + juce::String (s.zone) + " to B" + juce::String (s.zone + 1),
                   false });
    e.push_back ({ 1, juce::AccessibilityRole::button, "Switch zone up", {}, false });
    e.push_back ({ 0, juce::AccessibilityRole::toggleButton, "Program change", {}, s.programs });
    e.push_back ({ 0, juce::AccessibilityRole::staticText, s.heading, {}, false });
    e.push_back ({ 0, juce::AccessibilityRole::staticText, s.hint, {}, false });
    if (s.switches)
        e.push_back ({ 0, juce::AccessibilityRole::staticText, s.legend, {}, false });
    group ("Keyboard");
    for (int note = 48; note <= 83; ++note)
    {
        const auto known = s.keys.find (note);
        e.push_back (
            { 1, juce::AccessibilityRole::button, known != s.keys.end() ? known->second : keyName (note), {}, false });
    }
    e.push_back ({ 0, juce::AccessibilityRole::staticText, "Version " JucePlugin_VersionString, {}, false });

    std::vector<std::string> lines;
    for (const auto& element : e)
        lines.push_back (describe (element));
    return lines;
}

// Keys not in the table: only their own name is checked, before the comma.
std::vector<std::string> withKnownKeysOnly (std::vector<std::string> lines, const Settings& s)
{
    for (auto& line : lines)
    {
        for (int note = 48; note <= 83; ++note)
        {
            const auto start = "  button \"" + keyName (note).toStdString();
            if (s.keys.count (note) == 0 && line.rfind (start + ",", 0) == 0)
                line = start + "\"";
        }
    }
    return lines;
}

// Counts what the host is told: gestures begin and end, values.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { text += "v"; }
    void parameterGestureChanged (int, bool starting) override { text += starting ? "b" : "e"; }
    juce::String text;
};

//==============================================================================
class EditorOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display: run through ctest, which starts Xvfb";
    }

    void TearDown() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (&log);
        editor.reset();
        pumpMessages();
    }

    void open()
    {
        editor = std::make_unique<TonvaleEditor> (processor);
        editor->setTopLeftPosition (30, 30);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (runUntil ([this] { return editor->getAccessibilityHandler() != nullptr; }));
        for (auto* parameter : processor.getParameters())
            parameter->addListener (&log);
    }

    EditorContent& content() { return editor->getView().getContent(); }

    // The custom scale's notes, as the toggles hold them.
    tonvale::PitchSet intervals() const
    {
        tonvale::PitchSet set = 1;
        for (int semitones = 1; semitones <= 11; ++semitones)
            set = (tonvale::PitchSet) (
                set | (processor.intervalParams[(size_t) semitones - 1]->get() ? 1 << semitones : 0));
        return set;
    }
    juce::AccessibilityHandler& tree() { return *editor->getAccessibilityHandler(); }

    // The child of the window's group with this title.
    juce::AccessibilityHandler* child (juce::AccessibilityHandler& parent, const juce::String& title)
    {
        for (auto* c : parent.getChildren())
            if (c->getTitle() == title)
                return c;
        ADD_FAILURE() << "no element \"" << title << "\" under \"" << parent.getTitle() << "\"";
        return nullptr;
    }

    juce::AccessibilityHandler* element (const juce::String& group, const juce::String& title)
    {
        auto* g = child (tree(), group);
        return g != nullptr ? child (*g, title) : nullptr;
    }

    // Gives the window the keyboard's focus, on a component that wants it.
    bool focus (juce::Component& component)
    {
        return runUntil (
            [&component]
            {
                component.grabKeyboardFocus();
                return component.hasKeyboardFocus (false);
            });
    }

    bool press (const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    static juce::String focusedTitle()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* handler = focused != nullptr ? focused->getAccessibilityHandler() : nullptr;
        return handler != nullptr ? handler->getTitle() : juce::String ("(nothing)");
    }

    void click (juce::Point<int> where)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                where.toFloat(),
                                juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                where.toFloat(),
                                juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                now + 10);
        pumpMessages();
    }

    // A timed release arrives in a later block: blocks run until one carries it.
    std::vector<tonvale::test::Row> playUntilSomethingComes()
    {
        std::vector<tonvale::test::Row> rows;
        runUntil (
            [&]
            {
                for (auto& row : play())
                    rows.push_back (std::move (row));
                return ! rows.empty();
            });
        return rows;
    }

    std::vector<tonvale::test::Row> play()
    {
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
        return tonvale::test::rowsOf (midi);
    }

    TonvaleProcessor processor;
    std::unique_ptr<TonvaleEditor> editor;
    GestureLog log;
};

void apply (TonvaleProcessor& processor, const Settings& s)
{
    setPlain (*processor.rootParam, (float) s.root);
    setPlain (*processor.scaleParam, (float) s.scale);
    setPlain (*processor.layoutParam, (float) s.layout);
    setPlain (*processor.octaveParam, (float) s.octave);
    for (int semitones = 1; semitones <= 11; ++semitones)
        setPlain (*processor.intervalParams[(size_t) semitones - 1], (float) ((s.set >> semitones) & 1));
    setPlain (*processor.customParam, s.custom ? 1.0f : 0.0f);
    setPlain (*processor.switchesParam, s.switches ? 1.0f : 0.0f);
    setPlain (*processor.zoneParam, (float) s.zone);
    setPlain (*processor.programsParam, s.programs ? 1.0f : 0.0f);
}

// The tree for each setting, the first as the window opens and the others as
// the host automates them from its own thread while the window is open.
TEST_F (EditorOnScreen, TheTreeSaysWhatTheWindowShowsAndFollowsTheHost)
{
    ASSERT_NO_FATAL_FAILURE (open());
    EXPECT_EQ (tree().getTitle(), "Tonvale");
    EXPECT_EQ (tree().getRole(), juce::AccessibilityRole::group);

    for (const auto& s : cases)
    {
        SCOPED_TRACE (s.what);
        if (&s != &cases[0])
        {
            std::thread host ([this, &s] { apply (processor, s); });
            host.join();
        }

        const auto expected = expectedTree (s);
        runUntil ([&] { return withKnownKeysOnly (treeOf (tree()), s) == expected; });
        const auto actual = withKnownKeysOnly (treeOf (tree()), s);
        EXPECT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < std::min (actual.size(), expected.size()); ++i)
            EXPECT_EQ (actual[i], expected[i]) << "element " << i;

        // A new key or scale is said once the window has shown it.
        runUntil ([&] { return content().getLastAnnouncement() == s.announcement; });
        EXPECT_EQ (content().getLastAnnouncement(), s.announcement);
    }

    // A project the host restores says the same as automation would.
    {
        SCOPED_TRACE ("restored");
        TonvaleProcessor saved;
        apply (saved, cases[2]);
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        const auto expected = expectedTree (cases[2]);
        runUntil ([&] { return withKnownKeysOnly (treeOf (tree()), cases[2]) == expected; });
        EXPECT_EQ (withKnownKeysOnly (treeOf (tree()), cases[2]), expected);
        runUntil ([&] { return content().getLastAnnouncement() == cases[2].announcement; });
        EXPECT_EQ (content().getLastAnnouncement(), cases[2].announcement);
    }

    // Every element has a name, and the resize corner, which only the mouse
    // can use, is not among them.
    std::vector<Element> all;
    walk (tree(), 0, all);
    for (const auto& e : all)
        EXPECT_TRUE (e.title.isNotEmpty()) << describe (e);
}

TEST_F (EditorOnScreen, ActionsChangeTheSettingsAsAClickDoes)
{
    ASSERT_NO_FATAL_FAILURE (open());

    struct Press
    {
        const char* group;
        const char* title;
        juce::AccessibilityActionType action;
        juce::RangedAudioParameter* parameter;
        float value;
    };
    const Press presses[] {
        { "Root", "D", juce::AccessibilityActionType::press, processor.rootParam, 2.0f },
        { "Scale", "Phrygian Dominant", juce::AccessibilityActionType::toggle, processor.scaleParam, 12.0f },
        { "Keys", "All keys", juce::AccessibilityActionType::press, processor.layoutParam, 2.0f },
        { "Octave", "Octave up", juce::AccessibilityActionType::press, processor.octaveParam, 1.0f },
        { "Octave", "Octave down", juce::AccessibilityActionType::press, processor.octaveParam, 0.0f },
        // A lit choice stays lit: toggling it selects it again and sends nothing.
        { "Root", "D", juce::AccessibilityActionType::toggle, processor.rootParam, 2.0f },
    };

    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.title);
        auto* handler = element (p.group, p.title);
        ASSERT_NE (handler, nullptr);
        const bool changes = p.parameter->convertFrom0to1 (p.parameter->getValue()) != p.value;
        log.text.clear();
        EXPECT_TRUE (handler->getActions().invoke (p.action));
        runUntil ([&] { return p.parameter->convertFrom0to1 (p.parameter->getValue()) == p.value; });
        pumpMessages();
        EXPECT_EQ (p.parameter->convertFrom0to1 (p.parameter->getValue()), p.value);
        EXPECT_EQ (log.text, changes ? "bve" : "") << "one complete gesture";
        if (handler->getRole() == juce::AccessibilityRole::radioButton)
            EXPECT_TRUE (handler->getCurrentState().isChecked());
    }

    // The octave is one slider, set directly, by what a screen reader types,
    // and kept within its range.
    auto* slider = element ("Octave", "Octave");
    ASSERT_NE (slider, nullptr);
    auto* value = slider->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_EQ (value->getRange().getMinimumValue(), -3.0);
    EXPECT_EQ (value->getRange().getMaximumValue(), 3.0);
    EXPECT_EQ (value->getRange().getInterval(), 1.0);

    struct Set
    {
        std::function<void()> set;
        int octave;
        const char* text;
    };
    const Set sets[] {
        { [value] { value->setValue (-2.0); }, -2, "minus 2" },
        { [value] { value->setValueAsString ("plus 1"); }, 1, "plus 1" },
        { [value] { value->setValueAsString ("-1"); }, -1, "minus 1" },
        { [value] { value->setValue (7.0); }, 3, "plus 3" },
        { [value] { value->setValue (-3.4); }, -3, "minus 3" },
        { [value] { value->setValueAsString ("0"); }, 0, "0" },
    };
    for (const auto& s : sets)
    {
        log.text.clear();
        s.set();
        EXPECT_EQ (processor.octaveParam->get(), s.octave);
        EXPECT_EQ (value->getCurrentValue(), (double) s.octave);
        EXPECT_EQ (value->getCurrentValueAsString(), s.text);
        EXPECT_EQ (log.text, "bve") << s.text;
    }

    // A key's press plays it as a click does, held until its release comes by itself.
    processor.prepareToPlay (48000.0, 256);
    apply (processor, { "C Minor an octave up", 0, 1, 0, 1, "plus 1", "", "", {}, "", "" });
    auto* key = element ("Keyboard", "E4, plays E flat 5");
    ASSERT_NE (key, nullptr);
    EXPECT_TRUE (key->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (key->getValueInterface()->getCurrentValueAsString(), "held");
    EXPECT_EQ (play(), (std::vector<tonvale::test::Row> { { 0, { 0x90, 75, 102 } } }));
    const auto released = playUntilSomethingComes();
    EXPECT_EQ (released, (std::vector<tonvale::test::Row> { { 0, { 0x80, 75, 0 } } }));
    EXPECT_EQ (key->getValueInterface()->getCurrentValueAsString(), "");

    // A key the player holds on the MIDI keyboard reports it too, silent or not.
    auto* silent = element ("Keyboard", "F sharp 4, silent");
    ASSERT_NE (silent, nullptr);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    tonvale::test::addNoteOn (midi, 1, 66, 100, 0);
    processor.processBlock (audio, midi);
    EXPECT_EQ (silent->getValueInterface()->getCurrentValueAsString(), "held");
    midi.clear();
    tonvale::test::addNoteOff (midi, 1, 66, 0, 0);
    processor.processBlock (audio, midi);
    EXPECT_EQ (silent->getValueInterface()->getCurrentValueAsString(), "");
}

// Tab and Shift+Tab through the rows in reading order, and each row's keys.
TEST_F (EditorOnScreen, TheKeyboardAloneReachesAndChangesEverySetting)
{
    ASSERT_NO_FATAL_FAILURE (open());
    ASSERT_TRUE (focus (*content().getRootButtons().getButton (0)));

    using K = juce::KeyPress;
    const auto key = [] (int code, juce::ModifierKeys modifiers = {}, juce::juce_wchar c = 0)
    { return K (code, modifiers, c); };
    const auto shiftTab = key (K::tabKey, juce::ModifierKeys::shiftModifier);

    struct Step
    {
        juce::KeyPress key;
        const char* focused;
        int root, scale, layout, octave;
    };
    const Step steps[] {
        { key (K::tabKey), "Minor", 0, 1, 0, 0 },
        { key (K::tabKey), "Custom scale", 0, 1, 0, 0 },
        { key (K::tabKey), "Scale library", 0, 1, 0, 0 },
        { key (K::tabKey), "D flat", 0, 1, 0, 0 },
        { key (K::tabKey), "White keys", 0, 1, 0, 0 },
        { key (K::tabKey), "Octave", 0, 1, 0, 0 },
        { key (K::tabKey), "Switch keys", 0, 1, 0, 0 },
        { key (K::tabKey), "Switch zone", 0, 1, 0, 0 },
        { key (K::tabKey), "Program change", 0, 1, 0, 0 },
        { key (K::tabKey), "C4, tonic", 0, 1, 0, 0 },
        { key (K::tabKey), "C", 0, 1, 0, 0 }, // round again
        { shiftTab, "C4, tonic", 0, 1, 0, 0 },
        { shiftTab, "Program change", 0, 1, 0, 0 },
        { shiftTab, "Switch zone", 0, 1, 0, 0 },
        { shiftTab, "Switch keys", 0, 1, 0, 0 },
        { shiftTab, "Octave", 0, 1, 0, 0 },
        { shiftTab, "White keys", 0, 1, 0, 0 },
        { shiftTab, "D flat", 0, 1, 0, 0 },
        { shiftTab, "Scale library", 0, 1, 0, 0 },
        { shiftTab, "Custom scale", 0, 1, 0, 0 },
        { shiftTab, "Minor", 0, 1, 0, 0 },
        { shiftTab, "C", 0, 1, 0, 0 },
        // The root row: arrows select and take the focus along, round the ends.
        { key (K::rightKey), "C sharp", 1, 1, 0, 0 },
        { key (K::downKey), "D", 2, 1, 0, 0 },
        { key (K::endKey), "B", 11, 1, 0, 0 },
        { key (K::rightKey), "C", 0, 1, 0, 0 },
        { key (K::leftKey), "B", 11, 1, 0, 0 },
        { key (K::upKey), "B flat", 10, 1, 0, 0 },
        { key (K::homeKey), "C", 0, 1, 0, 0 },
        { key (K::tabKey), "Minor", 0, 1, 0, 0 },
        { key (K::rightKey), "Dorian", 0, 2, 0, 0 },
        { key (K::endKey), "Hungarian Minor", 0, 13, 0, 0 },
        { key (K::tabKey), "Custom scale", 0, 13, 0, 0 },
        { key (K::tabKey), "Scale library", 0, 13, 0, 0 },
        { key (K::tabKey), "D flat", 0, 13, 0, 0 },
        { key (K::tabKey), "White keys", 0, 13, 0, 0 },
        { key (K::leftKey), "All keys", 0, 13, 2, 0 },
        { key (K::tabKey), "Octave", 0, 13, 2, 0 },
        // The octave: arrows and plus and minus step it, Home and End go to its ends.
        { key ('=', juce::ModifierKeys::shiftModifier, '+'), "Octave", 0, 13, 2, 1 },
        { key (K::rightKey), "Octave", 0, 13, 2, 2 },
        { key (K::upKey), "Octave", 0, 13, 2, 3 },
        { key (K::upKey), "Octave", 0, 13, 2, 3 },
        { key ('-', {}, '-'), "Octave", 0, 13, 2, 2 },
        { key (K::downKey), "Octave", 0, 13, 2, 1 },
        { key (K::numberPadSubtract), "Octave", 0, 13, 2, 0 },
        { key (K::homeKey), "Octave", 0, 13, 2, -3 },
        { key (K::endKey), "Octave", 0, 13, 2, 3 },
        { key (K::leftKey), "Octave", 0, 13, 2, 2 },
        { key (K::tabKey), "Switch keys", 0, 13, 2, 2 },
        { key (K::tabKey), "Switch zone", 0, 13, 2, 2 },
        { key (K::tabKey), "Program change", 0, 13, 2, 2 },
        // The on-screen keyboard: a key, an octave, either end.
        { key (K::tabKey), "C4, plays C6, tonic", 0, 13, 2, 2 },
        { key (K::rightKey), "C sharp 4, plays D6", 0, 13, 2, 2 },
        { key (K::upKey), "C sharp 5, plays B7", 0, 13, 2, 2 },
        { key (K::homeKey), "C3, plays E flat 4", 0, 13, 2, 2 },
        { key (K::endKey), "B5, plays E flat 9", 0, 13, 2, 2 },
        { key (K::leftKey), "A sharp 5, plays D9", 0, 13, 2, 2 },
        { key (K::tabKey), "C", 0, 13, 2, 2 },
    };

    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("step " + std::to_string (index++) + ": " + step.key.getTextDescription().toStdString());
        const int before[] { processor.rootParam->getIndex(),
                             processor.scaleParam->getIndex(),
                             processor.layoutParam->getIndex(),
                             processor.octaveParam->get() };
        log.text.clear();
        press (step.key);
        // Focus moves once the framework's messages are handled: waited for,
        // so that a busy machine does not find it still on the last element.
        EXPECT_TRUE (runUntil ([&] { return focusedTitle() == step.focused; }))
            << "focused: " << focusedTitle() << ", not " << step.focused;
        EXPECT_EQ (processor.rootParam->getIndex(), step.root);
        EXPECT_EQ (processor.scaleParam->getIndex(), step.scale);
        EXPECT_EQ (processor.layoutParam->getIndex(), step.layout);
        EXPECT_EQ (processor.octaveParam->get(), step.octave);
        const bool changed =
            before[0] != step.root || before[1] != step.scale || before[2] != step.layout || before[3] != step.octave;
        EXPECT_EQ (log.text, changed ? "bve" : "") << "each change one complete gesture";
    }

    // Keys with a modifier are left to the host.
    EXPECT_FALSE (press (juce::KeyPress (K::rightKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (processor.rootParam->getIndex(), 0);

    // Space plays the focused key.
    processor.prepareToPlay (48000.0, 256);
    setPlain (*processor.octaveParam, 0.0f);
    ASSERT_TRUE (focus (content().getKeyboard().getKeyElement (content().getKeyboard().getFocusKey())));
    EXPECT_EQ (focusedTitle(), "A sharp 5, plays D7");
    press (key (K::spaceKey, {}, ' '));
    EXPECT_EQ (play(), (std::vector<tonvale::test::Row> { { 0, { 0x90, 98, 102 } } }));
    const auto released = playUntilSomethingComes();
    EXPECT_EQ (released, (std::vector<tonvale::test::Row> { { 0, { 0x80, 98, 0 } } }));
}

// "D Dorian with a raised 4th" as a screen reader's user makes it: the
// switch, then the notes from the keyboard; then a library scale by name, and
// back to the Scale row. Each change is one gesture, and a new name is said.
TEST_F (EditorOnScreen, TheCustomScaleIsMadeAndEditedWithoutTheMouse)
{
    setPlain (*processor.rootParam, 2.0f);
    setPlain (*processor.scaleParam, 2.0f);
    ASSERT_NO_FATAL_FAILURE (open());
    const auto settle = [this]
    {
        pumpMessages();
        content().refresh();
    };

    // The switch copies Dorian's notes (two differ from Minor's) and turns the custom scale on.
    auto* custom = child (tree(), "Custom scale");
    ASSERT_NE (custom, nullptr);
    EXPECT_FALSE (custom->getCurrentState().isChecked());
    EXPECT_TRUE (custom->getHelp().isNotEmpty());
    log.text.clear();
    EXPECT_TRUE (custom->getActions().invoke (juce::AccessibilityActionType::toggle));
    ASSERT_TRUE (runUntil ([this] { return processor.customParam->get(); }));
    settle();
    EXPECT_EQ (log.text, "bbbvvveee") << "one gesture: the 6ths, then the switch";
    EXPECT_EQ (intervals(), 0x6AD);
    EXPECT_TRUE (custom->getCurrentState().isChecked());
    EXPECT_EQ (content().getCustomSwitch().getButtonText(), "CUSTOM ON");

    // The root is shown on and cannot be toggled; the others say what they do.
    auto* root = element ("Notes", "D");
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->getCurrentState().isChecked());
    log.text.clear();
    root->getActions().invoke (juce::AccessibilityActionType::toggle);
    settle();
    EXPECT_EQ (log.text, "");
    EXPECT_EQ (intervals(), 0x6AD);
    auto* eFlat = element ("Notes", "E flat");
    ASSERT_NE (eFlat, nullptr);
    EXPECT_EQ (eFlat->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_FALSE (eFlat->getCurrentState().isChecked());
    EXPECT_TRUE (eFlat->getCurrentState().isCheckable());
    EXPECT_TRUE (eFlat->getHelp().isNotEmpty());

    // The notes' one stop: Home is the minor 2nd, Right moves, Space toggles.
    using K = juce::KeyPress;
    auto& notes = content().getNoteToggles();
    ASSERT_TRUE (focus (notes.getButton (notes.getFocusNote())));
    press (K (K::homeKey));
    for (int i = 0; i < 4; ++i)
        press (K (K::rightKey));
    EXPECT_EQ (focusedTitle(), "G");
    log.text.clear();
    press (K (K::spaceKey, {}, ' '));
    settle();
    EXPECT_EQ (log.text, "bve");
    press (K (K::rightKey));
    log.text.clear();
    press (K (K::spaceKey, {}, ' '));
    ASSERT_TRUE (runUntil ([&] { return intervals() == 0x6CD; }));
    settle();
    EXPECT_EQ (log.text, "bve");
    EXPECT_EQ (focusedTitle(), "G sharp");
    runUntil ([this] { return content().getLastAnnouncement() == "D Ukrainian Dorian"; });
    EXPECT_EQ (content().getLastAnnouncement(), "D Ukrainian Dorian");
    auto* library = child (tree(), "Scale library");
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (library->getValueInterface()->getCurrentValueAsString(), "Ukrainian Dorian");

    // A library scale by name, as a screen reader sets the combo box's value.
    log.text.clear();
    library->getValueInterface()->setValueAsString ("hirajoshi");
    ASSERT_TRUE (runUntil ([&] { return intervals() == 0x18D; }));
    settle();
    EXPECT_EQ (library->getValueInterface()->getCurrentValueAsString(), "Hirajoshi");
    runUntil ([this] { return content().getLastAnnouncement() == "D Hirajoshi"; });
    EXPECT_EQ (content().getLastAnnouncement(), "D Hirajoshi");
    EXPECT_TRUE (library->getActions().contains (juce::AccessibilityActionType::showMenu));

    // The library from the keyboard: Down takes the next named scale.
    ASSERT_TRUE (focus (content().getLibraryChooser()));
    press (K (K::downKey));
    const auto in = tonvale::pitchSetOf (tonvale::namedScale (43));
    ASSERT_TRUE (runUntil ([&] { return intervals() == in; })) << "In, after Hirajoshi";

    // The Scale row's lit choice, pressed again, turns the custom scale off.
    log.text.clear();
    auto* dorian = element ("Scale", "Dorian");
    ASSERT_NE (dorian, nullptr);
    EXPECT_TRUE (dorian->getCurrentState().isChecked()) << "the row keeps its value";
    EXPECT_TRUE (dorian->getActions().invoke (juce::AccessibilityActionType::press));
    ASSERT_TRUE (runUntil ([this] { return ! processor.customParam->get(); }));
    settle();
    EXPECT_EQ (log.text, "bve");
    EXPECT_EQ (processor.scaleParam->getIndex(), 2);
    EXPECT_FALSE (custom->getCurrentState().isChecked());
    EXPECT_EQ (library->getValueInterface()->getCurrentValueAsString(), "none");
    runUntil ([this] { return content().getLastAnnouncement() == "D Dorian"; });
    EXPECT_EQ (content().getLastAnnouncement(), "D Dorian");
}

// A host's change moves the focus with the lit choice, as in a radio group.
TEST_F (EditorOnScreen, TheFocusStaysOnTheLitChoiceWhenTheHostChangesIt)
{
    ASSERT_NO_FATAL_FAILURE (open());
    ASSERT_TRUE (focus (*content().getScaleButtons().getButton (1)));
    std::thread host ([this] { setPlain (*processor.scaleParam, 4.0f); });
    host.join();
    runUntil ([] { return focusedTitle() == "Lydian"; });
    EXPECT_EQ (focusedTitle(), "Lydian");
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (focusedTitle(), "Custom scale");
}

// A host that keeps neither the limits nor the aspect ratio: the design is
// shown whole, at the smaller scale and centred, and a click through the
// window lands on what the design has where it was clicked.
TEST_F (EditorOnScreen, AClickInABoxOfAnyShapeLandsOnWhatTheWindowShows)
{
    ASSERT_NO_FATAL_FAILURE (open());
    processor.prepareToPlay (48000.0, 256);
    editor->setSize (1000, 400);
    pumpMessages();

    const float scale = 400.0f / 648.0f;
    const float left = (1000.0f - 620.0f * scale) / 2.0f;
    const auto at = [&] (float x, float y) { return juce::Point<float> (left + x * scale, y * scale).roundToInt(); };

    // Dorian's button, the third of the scale row.
    log.text.clear();
    click (at (104.0f + 141.0f + 33.0f, 144.0f + 15.0f));
    runUntil ([this] { return processor.scaleParam->getIndex() == 2; });
    EXPECT_EQ (processor.scaleParam->getIndex(), 2);
    EXPECT_EQ (log.text, "bve");

    // E4, below the black keys: in C Dorian it plays E flat 4.
    click (at (28.0f + 9.5f * 564.0f / 21.0f, 474.0f + 80.0f));
    std::vector<std::vector<int>> bytes;
    for (const auto& row : play())
        bytes.push_back (row.bytes);
    EXPECT_EQ (bytes, (std::vector<std::vector<int>> { { 0x90, 63, 102 }, { 0x80, 63, 0 } }));
}

// The library's list, opened with the mouse and a scale picked from it with
// the mouse, as the framework's menu window takes both clicks.
TEST_F (EditorOnScreen, AScalePickedFromTheLibrarysListWithTheMousePlays)
{
    ASSERT_NO_FATAL_FAILURE (open());
    processor.prepareToPlay (48000.0, 256);
    // The first of the library, after the fourteen.
    const auto wanted = tonvale::namedScale (14);

    click (editor->getLocalArea (&content(), content().getLibraryChooser().getBounds()).getCentre());
    juce::Component* list = nullptr;
    ASSERT_TRUE (runUntil (
        [&]
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != editor.get() && c->isShowing())
                    list = c;
            return list != nullptr;
        }))
        << "no list opened";

    // The list's entry (in capitals, as the window writes names), found by
    // what a screen reader reads there.
    juce::AccessibilityHandler* entry = nullptr;
    ASSERT_TRUE (runUntil (
        [&]
        {
            std::function<juce::AccessibilityHandler*(juce::AccessibilityHandler&)> find =
                [&] (juce::AccessibilityHandler& h) -> juce::AccessibilityHandler*
            {
                if (h.getTitle().equalsIgnoreCase (wanted.name))
                    return &h;
                for (auto* c : h.getChildren())
                    if (auto* f = find (*c))
                        return f;
                return nullptr;
            };
            auto* root = list->getAccessibilityHandler();
            entry = root != nullptr ? find (*root) : nullptr;
            return entry != nullptr;
        }))
        << "no entry " << wanted.name;

    // Moved onto the entry, then pressed and released there once the menu
    // has been open a moment (it takes no earlier release as a pick). The
    // menu reads the buttons from the modifier keys, as the X11 code sets them.
    auto& item = entry->getComponent();
    const auto where = list->getLocalArea (&item, item.getLocalBounds()).getCentre().toFloat();
    auto* peer = list->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto mouse = [peer, where] (juce::ModifierKeys buttons)
    {
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                where,
                                buttons,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    mouse ({});
    juce::Thread::sleep (400);
    pumpMessages();
    mouse (juce::ModifierKeys::leftButtonModifier);
    mouse ({});

    ASSERT_TRUE (runUntil ([&] { return processor.customParam->get() && intervals() == tonvale::pitchSetOf (wanted); }))
        << "the custom scale is not " << wanted.name;
    EXPECT_EQ (processor.getSettings().customSet, tonvale::pitchSetOf (wanted));
    runUntil ([this] { return content().getLastAnnouncement() == "C Harmonic Major"; });
    EXPECT_EQ (content().getLastAnnouncement(), "C Harmonic Major");
}

//==============================================================================
// The window looks as it always did until the keyboard is used.
// Keys of the switch zone from the MIDI keyboard: the window shows the
// switch at once and a screen reader hears the new key and scale, as for a
// change from the host; the host hears of each switched setting.
TEST_F (EditorOnScreen, ASwitchFromTheKeyboardIsShownAndSaid)
{
    setPlain (*processor.switchesParam, 1.0f);
    ASSERT_NO_FATAL_FAILURE (open());
    processor.prepareToPlay (48000.0, 256);
    for (auto* parameter : processor.getParameters())
        parameter->addListener (&log);

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    const int zone = tonvale::zoneLowestKey (processor.zoneParam->get());
    tonvale::test::addNoteOn (midi, 1, zone + 14, 100, 0); // the next scale, Dorian
    tonvale::test::addNoteOn (midi, 1, zone + 2, 100, 1);  // the root, D
    processor.processBlock (audio, midi);
    EXPECT_TRUE (midi.isEmpty()) << "zone keys never sound";

    EXPECT_TRUE (runUntil ([this] { return content().getLastAnnouncement() == "D Dorian"; }))
        << content().getLastAnnouncement();

    // The octave, from its key alone, is said too.
    juce::MidiBuffer up;
    tonvale::test::addNoteOn (up, 1, zone + 17, 100, 0);
    processor.processBlock (audio, up);
    EXPECT_TRUE (runUntil ([this] { return content().getLastAnnouncement() == "Octave plus 1"; }))
        << content().getLastAnnouncement();
    EXPECT_TRUE (content().getRootButtons().getButton (2)->getToggleState());
    EXPECT_TRUE (content().getScaleButtons().getButton (2)->getToggleState());
    EXPECT_TRUE (runUntil ([this] { return log.text.length() >= 9; })) << log.text;
    EXPECT_EQ (log.text, "bvebvebve") << "one gesture for each switched setting";
}

TEST_F (EditorOnScreen, TheFocusMarkShowsOnlyOnceTheKeyboardIsUsed)
{
    ASSERT_NO_FATAL_FAILURE (open());
    const auto before = render (*editor);

    // A click on the lit scale gives it the focus, unmarked.
    auto& scales = content().getScaleButtons();
    const auto minor = scales.getButton (1)->getBounds() + scales.getPosition();
    click (minor.getCentre());
    ASSERT_TRUE (runUntil ([&] { return scales.getButton (1)->hasKeyboardFocus (false); }));
    const auto clicked = render (*editor);
    EXPECT_TRUE (clicked.getBounds() == before.getBounds());
    int differing = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            differing += before.getPixelAt (x, y) != clicked.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the window looks as it did before the click";

    // Each Tab marks the row it lands on, and only that.
    struct Mark
    {
        const char* focused;
        juce::Rectangle<int> area; // in the content
        juce::Colour colour;
        int pixels;
    };
    auto& layouts = content().getLayoutButtons();
    const auto white = layouts.getButton (0)->getBounds() + layouts.getPosition();
    const auto stepper = content().getOctaveStepper().getBounds();
    const auto keyboard = content().getKeyboard().getBounds();
    const auto middleC =
        content().getKeyboard().getKeyBounds (60).getSmallestIntegerContainer() + keyboard.getPosition();
    auto& notes = content().getNoteToggles();
    const Mark marks[] {
        { "Custom scale", content().getCustomSwitch().getBounds(), Theme::fogLight, 100 },
        { "Scale library", content().getLibraryChooser().getBounds(), Theme::fogLight, 100 },
        { "D flat", notes.getButton (1).getBounds() + notes.getPosition(), Theme::fogLight, 100 },
        { "White keys", white, Theme::fog, 100 },
        { "Octave", stepper, Theme::fogLight, 100 },
        { "Switch keys", content().getSwitchKeysSwitch().getBounds(), Theme::fogLight, 100 },
        { "Switch zone", content().getZoneStepper().getBounds(), Theme::fogLight, 100 },
        { "Program change", content().getProgramsSwitch().getBounds(), Theme::fogLight, 100 },
        { "C4, tonic", middleC, Theme::fog, 100 },
    };
    for (const auto& m : marks)
    {
        SCOPED_TRACE (m.focused);
        press (juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_EQ (focusedTitle(), m.focused);
        const auto image = render (*editor);
        EXPECT_GT (countPixels (image, m.area, m.colour), m.pixels);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! m.area.contains (x, y) && image.getPixelAt (x, y) != before.getPixelAt (x, y))
                    FAIL() << "changed outside the mark at " << x << ", " << y;
    }

    // A click takes the mark away again.
    click (minor.getCentre());
    ASSERT_TRUE (runUntil ([&] { return scales.getButton (1)->hasKeyboardFocus (false); }));
    const auto again = render (*editor);
    differing = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            differing += before.getPixelAt (x, y) != again.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

} // namespace
