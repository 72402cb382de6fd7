// SPDX-License-Identifier: GPL-3.0-or-later

// The input bytes are what a person and a host do to an open editor on a real
// (Xvfb) display: mouse presses, drags and releases anywhere, on or off the
// keyboard, the buttons and the resize corner, delivered through the window's
// peer as the X11 code delivers them; key presses through the peer to the
// focused component; focus changes; resizes across and far beyond the
// window's limits, by the host and through the constrainer; parameter changes
// from the host, notifying or plain; restored states, our own, edited and
// damaged; display refreshes and paints; accessibility actions; the editor
// closed and reopened; and processing blocks in between, with the host's own
// keys on the mouse's channel.
//
// After every block the output's note-ons and note-offs alternate per channel
// and note. After every input, once the mouse button is up, the host's keys
// are released and a block has run: nothing sounds and no key is held, every
// parameter is within its range, the remembered width is within the window's
// limits (or is the one a restored state just gave), and every element of the
// accessibility tree has a title.

#include "ComponentTestHelpers.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorFactory.h"
#include "ScaleLibrary.h"
#include "StateBlob.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdlib>
#include <optional>

namespace
{

constexpr float outside = 40.0f;

// Not inlined, so that a failure's stack names the check that failed.
[[gnu::noinline]] void require (bool condition)
{
    if (! condition)
        std::abort();
}

struct Key
{
    int code;
    juce::juce_wchar character;
};

// What a person presses to move around and operate the window.
const std::array<Key, 16> keys { {
    { juce::KeyPress::tabKey, '\t' },
    { juce::KeyPress::leftKey, 0 },
    { juce::KeyPress::rightKey, 0 },
    { juce::KeyPress::upKey, 0 },
    { juce::KeyPress::downKey, 0 },
    { juce::KeyPress::homeKey, 0 },
    { juce::KeyPress::endKey, 0 },
    { '+', '+' },
    { '-', '-' },
    { '=', '=' },
    { juce::KeyPress::spaceKey, ' ' },
    { juce::KeyPress::returnKey, '\r' },
    { juce::KeyPress::escapeKey, 0 },
    { juce::KeyPress::pageUpKey, 0 },
    { juce::KeyPress::pageDownKey, 0 },
    { 'a', 'a' },
} };

class Harness
{
public:
    Harness()
    {
        // The real pointer stays in a corner the window never reaches, so
        // that the X server's own pointer events do not mix with the input's.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 1599.0f, 1199.0f });
        open();
        processor->getStateInformation (defaults);
    }

    void open()
    {
        editor.reset();
        editor.reset (processor->createEditorIfNeeded());
        require (editor != nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    TonvaleEditor& window() { return *static_cast<TonvaleEditor*> (editor.get()); }

    juce::ComponentPeer& peer()
    {
        auto* p = editor->getPeer();
        require (p != nullptr);
        return *p;
    }

    // Starts every input from a new instance's settings, at the design size,
    // with nothing focused, nothing held and the mouse away from the window.
    void reset()
    {
        // The library's list, if the last input left it open.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::Component::unfocusAllComponents();
        editor->setSize (EditorView::designWidth, EditorView::designHeight);
        processor->setStateInformation (defaults.getData(), (int) defaults.getSize());
        processor->prepareToPlay (48000.0, 1024);
        restoredWidth.reset();
        timedPress = false;
        sounding = {};
        hostHeld = {};
        // Far from the previous input's clicks, so that no double click spans two inputs.
        time += 10000;
        mouse (juce::Point<float> (-outside, -outside), {});
    }

    void mouse (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        time += 1;
        mousePosition = position;
        mouseButtons = buttons;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                 position,
                                 buttons,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 time);
    }

    void press (const juce::KeyPress& key)
    {
        timedPress =
            timedPress || key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey);
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::allKeyboardModifiers)
                .withFlags (key.getModifiers().getRawFlags());
        peer().handleKeyUpOrDown (true);
        peer().handleKeyPress (key);
        peer().handleKeyUpOrDown (false);
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::allKeyboardModifiers);
    }

    void block (juce::MidiBuffer& midi, int numSamples, bool bypassed)
    {
        for (const auto event : midi)
            if (event.numBytes == 3 && (event.data[0] & 0xE0) == 0x80)
                hostHeld[(size_t) (event.data[0] & 0x0F)][event.data[1]] =
                    (event.data[0] & 0xF0) == 0x90 && event.data[2] != 0;

        audio.setSize (2, numSamples, false, false, true);
        if (bypassed)
            processor->processBlockBypassed (audio, midi);
        else
            processor->processBlock (audio, midi);

        require (processor->getRemapper().noteTablesAgree());

        for (const auto event : midi)
        {
            const int type = event.data[0] & 0xF0;
            const int channel = event.data[0] & 0x0F;
            if (event.numBytes != 3)
                continue;

            if (type == 0x90 && event.data[2] > 0)
            {
                require (! sounding[(size_t) channel][event.data[1]]);
                sounding[(size_t) channel][event.data[1]] = true;
            }
            else if (type == 0x80 || type == 0x90)
            {
                require (sounding[(size_t) channel][event.data[1]]);
                sounding[(size_t) channel][event.data[1]] = false;
            }
            else if (type == 0xB0 && (event.data[1] == 120 || event.data[1] == 123))
            {
                sounding[(size_t) channel].fill (false);
            }
        }
    }

    // Hosts prepare again mid-performance: what sounds still ends with its key's release.
    void prepare()
    {
        processor->releaseResources();
        processor->prepareToPlay (48000.0, 1024);
    }

    void restore (const juce::MemoryBlock& blob)
    {
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        restoredWidth = processor->editorWidth.load();
    }

    // What a restored state put there holds until the editor lays itself out again.
    void noteWidthChanges()
    {
        if (restoredWidth.has_value() && *restoredWidth != processor->editorWidth.load())
            restoredWidth.reset();
    }

    // Buttons up, the host's keys released, a block run and whatever was held
    // back sent: then nothing may sound.
    void releaseEverything()
    {
        if (mouseButtons.isAnyMouseButtonDown())
            mouse (mousePosition, {});
        mouse (juce::Point<float> (-outside, -outside), {});

        juce::MidiBuffer midi;
        for (int channel = 0; channel < 16; ++channel)
            for (int key = 0; key < 128; ++key)
                if (hostHeld[(size_t) channel][(size_t) key])
                {
                    const juce::uint8 off[] { static_cast<juce::uint8> (0x80 | channel),
                                              static_cast<juce::uint8> (key),
                                              0 };
                    midi.addEvent (off, 3, 0);
                }
        block (midi, 64, false);

        // A key played from the computer keyboard or by a screen reader
        // sounds for a while, or until the window closes: closed here, rather
        // than waited for. Nothing else may still hold a key. Its mark in the
        // keyboard state may already be gone, cleared by the host's release of
        // the same key on the shared channel, while its note still sounds.
        int held = 0;
        for (int note = 0; note < 128; ++note)
            held += processor->keyboardState.isNoteOnForChannels (0xffff, note) ? 1 : 0;
        require (held <= (timedPress ? 1 : 0));
        if (timedPress)
        {
            open();
            juce::MidiBuffer empty;
            block (empty, 64, false);
        }

        for (int i = 0; i < 8 && processor->getRemapper().hasCarried(); ++i)
        {
            juce::MidiBuffer empty;
            block (empty, 64, false);
        }
        require (! processor->getRemapper().hasCarried());

        for (const auto& channel : sounding)
            for (const bool note : channel)
                require (! note);
        for (int note = 0; note < 128; ++note)
            require (! processor->keyboardState.isNoteOnForChannels (0xffff, note));
    }

    void checkSettings()
    {
        for (auto* parameter : processor->getParameters())
        {
            const float value = parameter->getValue();
            require (value >= 0.0f && value <= 1.0f);
        }
        require (juce::isPositiveAndBelow (processor->rootParam->getIndex(), processor->rootParam->choices.size()));
        require (juce::isPositiveAndBelow (processor->scaleParam->getIndex(), processor->scaleParam->choices.size()));
        require (juce::isPositiveAndBelow (processor->layoutParam->getIndex(), processor->layoutParam->choices.size()));
        const auto& octaves = processor->octaveParam->getRange();
        require (processor->octaveParam->get() >= octaves.getStart()
                 && processor->octaveParam->get() <= octaves.getEnd());

        const int width = processor->editorWidth.load();
        require ((width >= EditorView::minWidth && width <= EditorView::maxWidth)
                 || (restoredWidth.has_value() && width == *restoredWidth));
    }

    // Walks the accessibility tree and asks each element what a screen
    // reader asks; returns the elements in the order walked.
    std::vector<juce::AccessibilityHandler*> accessibleElements()
    {
        std::vector<juce::AccessibilityHandler*> elements;
        if (auto* root = editor->getAccessibilityHandler())
            collect (*root, elements, 0);
        return elements;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<TonvaleProcessor> processor { tonvale::test::makeProcessorAs (
        juce::AudioProcessor::wrapperType_VST3) };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::MemoryBlock defaults;
    juce::AudioBuffer<float> audio { 2, 1024 };
    std::array<std::array<bool, 128>, 16> hostHeld {};
    // Set once the input may have played a key as a short, timed press.
    bool timedPress = false;

private:
    static void
    collect (juce::AccessibilityHandler& handler, std::vector<juce::AccessibilityHandler*>& elements, int depth)
    {
        require (depth < 32);
        elements.push_back (&handler);
        require (handler.getTitle().isNotEmpty());
        handler.getRole();
        handler.getCurrentState();
        handler.getHelp();
        if (auto* value = handler.getValueInterface())
        {
            value->getCurrentValueAsString();
            value->getCurrentValue();
            value->getRange();
        }
        for (auto* child : handler.getChildren())
        {
            require (child != nullptr && child->getParent() == &handler);
            collect (*child, elements, depth + 1);
        }
    }

    std::array<std::array<bool, 128>, 16> sounding {};
    std::optional<int> restoredWidth;
    juce::Point<float> mousePosition;
    juce::ModifierKeys mouseButtons;
    juce::int64 time = 0;
};

// A point the input picks: anywhere in and around the window, or inside one of
// its controls, so that short inputs reach the buttons and keys.
juce::Point<float> pickPoint (FuzzedDataProvider& input, Harness& harness)
{
    auto& editor = harness.window();
    auto& content = editor.getView().getContent();
    // Values are taken one statement at a time: the order in which a call's
    // arguments are evaluated is the compiler's choice, and the seeds rely on it.
    const auto inside = [&input] (juce::Rectangle<float> area)
    {
        const float x = area.getX() + input.ConsumeProbability<float>() * area.getWidth();
        const float y = area.getY() + input.ConsumeProbability<float>() * area.getHeight();
        return juce::Point<float> (x, y);
    };
    const auto inEditor = [&editor] (juce::Component& component, juce::Point<float> point)
    { return editor.getLocalPoint (&component, point); };

    switch (input.ConsumeIntegralInRange<int> (0, 5))
    {
        case 0:
        {
            auto& keyboard = content.getKeyboard();
            const int note = input.ConsumeIntegralInRange<int> (KeyboardView::lowestNote, KeyboardView::highestNote);
            return inEditor (keyboard, inside (keyboard.getKeyBounds (note)));
        }
        case 1:
        {
            ChoiceButtons* rows[] { &content.getRootButtons(),
                                    &content.getScaleButtons(),
                                    &content.getLayoutButtons() };
            auto& row = *rows[input.ConsumeIntegralInRange<int> (0, 2)];
            auto* button = row.getButton (input.ConsumeIntegralInRange<int> (0, row.getNumButtons() - 1));
            return inEditor (*button, inside (button->getLocalBounds().toFloat()));
        }
        case 2:
        {
            auto& stepper = content.getOctaveStepper();
            auto& button = input.ConsumeBool() ? stepper.getMinusButton() : stepper.getPlusButton();
            return inEditor (button, inside (button.getLocalBounds().toFloat()));
        }
        case 3:
        {
            // The resize corner, and just past it.
            const float dx = input.ConsumeFloatingPointInRange<float> (-8.0f, 24.0f);
            const float dy = input.ConsumeFloatingPointInRange<float> (-8.0f, 24.0f);
            return { (float) editor.getWidth() - 16.0f + dx, (float) editor.getHeight() - 16.0f + dy };
        }
        case 4:
        {
            // The custom scale's switch, its list and its twelve notes.
            const int which = input.ConsumeIntegralInRange<int> (0, 13);
            juce::Component* target = &content.getCustomSwitch();
            if (which == 1)
                target = &content.getLibraryChooser();
            else if (which >= 2)
                target = &content.getNoteToggles().getButton (which - 2);
            return inEditor (*target, inside (target->getLocalBounds().toFloat()));
        }
        default:
            return inside (editor.getLocalBounds().toFloat().expanded (outside));
    }
}

juce::ModifierKeys pickButtons (FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange<int> (0, 7))
    {
        case 0:
            return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        case 1:
            return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
        default:
            return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    }
}

void setParameter (FuzzedDataProvider& input, TonvaleProcessor& processor)
{
    auto& parameters = processor.getParameters();
    auto* parameter = parameters[input.ConsumeIntegralInRange<int> (0, parameters.size() - 1)];
    float value = 0.0f;
    switch (input.ConsumeIntegralInRange<int> (0, 3))
    {
        case 0:
            value = (float) input.ConsumeBool();
            break;
        case 1:
            // Beyond the normalised range, as a careless host sends it.
            value = input.ConsumeFloatingPointInRange<float> (-2.0f, 3.0f);
            break;
        default:
            value = input.ConsumeProbability<float>();
    }

    switch (input.ConsumeIntegralInRange<int> (0, 2))
    {
        case 0:
            // A host that sets the value and tells no one.
            parameter->setValue (value);
            break;
        case 1:
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
            break;
        default:
            parameter->setValueNotifyingHost (value);
    }
}

// A state the plug-in saved, as it is, with its width or a setting changed,
// or with some of its bytes damaged.
juce::MemoryBlock makeState (FuzzedDataProvider& input, Harness& harness)
{
    juce::MemoryBlock blob;
    if (input.ConsumeBool())
        blob = harness.defaults;
    else
        harness.processor->getStateInformation (blob);

    switch (input.ConsumeIntegralInRange<int> (0, 3))
    {
        case 0:
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            require (xml != nullptr);
            const int widths[] { 0, -1, 464, 465, 620, 1240, 1241, 100000, std::numeric_limits<int>::min() };
            const auto width = input.ConsumeBool()
                                   ? widths[input.ConsumeIntegralInRange<size_t> (0, std::size (widths) - 1)]
                                   : input.ConsumeIntegral<int>();
            xml->setAttribute ("editorWidth", width);
            if (auto* param = xml->getChildElement (input.ConsumeIntegralInRange<int> (0, 15)))
                param->setAttribute ("value", input.ConsumeFloatingPointInRange<double> (-20.0, 20.0));
            const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
            blob = tonvale::test::stateBlobHolding (text.toStdString());
            break;
        }
        case 1:
        {
            auto* bytes = static_cast<juce::uint8*> (blob.getData());
            for (auto n = input.ConsumeIntegralInRange<int> (1, 4); n > 0; --n)
            {
                const auto at = input.ConsumeIntegralInRange<size_t> (0, blob.getSize() - 1);
                bytes[at] = input.ConsumeIntegral<juce::uint8>();
            }
            break;
        }
        default:
            break;
    }
    return blob;
}

void playBlock (FuzzedDataProvider& input, Harness& harness)
{
    const int numSamples =
        input.ConsumeBool() ? input.ConsumeIntegralInRange<int> (0, 2) : input.ConsumeIntegralInRange<int> (0, 1024);
    juce::MidiBuffer midi;
    for (auto n = input.ConsumeIntegralInRange<int> (0, 4); n > 0; --n)
    {
        // The host's keys, mostly on channel 1, which the on-screen keyboard shares.
        const auto channel = input.ConsumeIntegralInRange<int> (0, 7) == 0 ? 1 : 0;
        const auto key =
            input.ConsumeIntegralInRange<int> (KeyboardView::lowestNote - 2, KeyboardView::highestNote + 2);
        const auto position = input.ConsumeIntegralInRange<int> (0, juce::jmax (0, numSamples - 1));
        juce::uint8 bytes[3] { 0, (juce::uint8) key, 0 };
        switch (input.ConsumeIntegralInRange<int> (0, 4))
        {
            case 0:
            case 1:
                bytes[0] = (juce::uint8) (0x90 | channel);
                bytes[2] = (juce::uint8) input.ConsumeIntegralInRange<int> (1, 127);
                break;
            case 2:
                bytes[0] = (juce::uint8) (0x80 | channel);
                break;
            case 3:
                bytes[0] = (juce::uint8) (0x90 | channel);
                break;
            default:
                bytes[0] = (juce::uint8) (0xB0 | channel);
                bytes[1] = input.ConsumeBool() ? 123 : 120;
        }
        midi.addEvent (bytes, 3, position);
    }
    harness.block (midi, numSamples, input.ConsumeIntegralInRange<int> (0, 5) == 0);
}

void resize (FuzzedDataProvider& input, Harness& harness)
{
    // An X window is at least a pixel each way; the server refuses less.
    auto& editor = *harness.editor;
    const int width = input.ConsumeBool()
                          ? input.ConsumeIntegralInRange<int> (1, 1560)
                          : input.ConsumeIntegralInRange<int> (EditorView::minWidth - 2, EditorView::maxWidth + 2);
    switch (input.ConsumeIntegralInRange<int> (0, 2))
    {
        case 0:
            // A host that keeps the aspect ratio but not the limits.
            editor.setSize (width, EditorView::heightForWidth (juce::jmin (width, 1400)));
            break;
        case 1:
            // A host that keeps neither.
            editor.setSize (width, input.ConsumeIntegralInRange<int> (1, 1160));
            break;
        default:
            // A host that asks the editor's constrainer first.
            editor.setBoundsConstrained ({ 0, 0, width, input.ConsumeIntegralInRange<int> (1, 1160) });
    }
}

void accessibilityAction (FuzzedDataProvider& input, Harness& harness)
{
    const auto elements = harness.accessibleElements();
    if (elements.empty())
        return;

    auto* element = elements[input.ConsumeIntegralInRange<size_t> (0, elements.size() - 1)];
    const juce::AccessibilityActionType actions[] { juce::AccessibilityActionType::press,
                                                    juce::AccessibilityActionType::toggle,
                                                    juce::AccessibilityActionType::focus,
                                                    juce::AccessibilityActionType::showMenu };
    const auto action = actions[input.ConsumeIntegralInRange<size_t> (0, std::size (actions) - 1)];
    if (input.ConsumeBool())
    {
        harness.timedPress = harness.timedPress || action == juce::AccessibilityActionType::press;
        element->getActions().invoke (action);
    }
    else if (auto* value = element->getValueInterface(); value != nullptr && ! value->isReadOnly())
    {
        // A ranged value is set as a number, as screen readers step it, or
        // as text typed into the reader's edit box ("-2", "minus 2", "+1").
        const auto number = input.ConsumeIntegralInRange<int> (-5, 20);
        // Or a scale's name, as a reader sets the library's value.
        const juce::String texts[] { juce::String (number),
                                     (number < 0 ? "minus " : "plus ") + juce::String (std::abs (number)),
                                     (number < 0 ? "-" : "+") + juce::String (std::abs (number)),
                                     tonvale::namedScale (number * 3).name };
        if (value->getRange().isValid() && input.ConsumeBool())
            value->setValue ((double) number);
        else
            value->setValueAsString (texts[input.ConsumeIntegralInRange<size_t> (0, std::size (texts) - 1)]);
    }
    else
        element->grabFocus();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    // Never destroyed: at exit the framework's own statics, some of them made
    // during the run and so destroyed before a static harness, would be gone
    // while the window closed.
    static auto& harness = *new Harness();
    FuzzedDataProvider input (data, size);
    harness.reset();

    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange<int> (0, 15))
        {
            case 0:
            case 1:
            {
                const auto point = pickPoint (input, harness);
                harness.mouse (point, pickButtons (input));
                break;
            }
            case 2:
            {
                // A drag in steps, with the button held.
                const auto buttons = pickButtons (input);
                for (auto n = input.ConsumeIntegralInRange<int> (1, 8); n > 0; --n)
                    harness.mouse (pickPoint (input, harness), buttons);
                break;
            }
            case 3:
                harness.mouse (pickPoint (input, harness), {});
                break;
            case 4:
            case 5:
            {
                const auto& key = keys[input.ConsumeIntegralInRange<size_t> (0, keys.size() - 1)];
                // Shift for going back; Ctrl and Alt, whose shortcuts belong to the host.
                const int modifierFlags[] { juce::ModifierKeys::shiftModifier,
                                            juce::ModifierKeys::ctrlModifier,
                                            juce::ModifierKeys::altModifier };
                const auto which = input.ConsumeIntegralInRange<int> (0, 7);
                const auto modifiers = juce::ModifierKeys (which < 3 ? modifierFlags[which] : 0);
                harness.press (juce::KeyPress (key.code, modifiers, key.character));
                break;
            }
            case 6:
                switch (input.ConsumeIntegralInRange<int> (0, 2))
                {
                    case 0:
                        // The host gives the window the keyboard.
                        harness.peer().handleFocusGain();
                        break;
                    case 1:
                        harness.peer().handleFocusLoss();
                        break;
                    default:
                        juce::Component::unfocusAllComponents();
                }
                break;
            case 7:
                resize (input, harness);
                break;
            case 8:
                setParameter (input, *harness.processor);
                break;
            case 9:
                harness.restore (makeState (input, harness));
                break;
            case 10:
            case 11:
                playBlock (input, harness);
                break;
            case 12:
                // A display refresh, and what it paints.
                harness.window().getView().getContent().refresh();
                harness.window().getView().getContent().getKeyboard().refreshHeldKeys();
                if (input.ConsumeBool())
                    harness.peer().performAnyPendingRepaintsNow();
                break;
            case 13:
                accessibilityAction (input, harness);
                break;
            case 14:
                harness.prepare();
                break;
            default:
                // Rare: the host closes the window, maybe mid-drag, and opens it again.
                if (input.ConsumeIntegralInRange<int> (0, 3) == 0)
                    harness.open();
        }
        harness.noteWidthChanges();
    }

    harness.releaseEverything();
    harness.checkSettings();
    harness.accessibleElements();
    // What the actions posted (repaints, the window's own X events) is
    // delivered, so that nothing piles up from one input to the next.
    tonvale::test::pumpMessages();
    return 0;
}
