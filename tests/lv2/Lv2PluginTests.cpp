// SPDX-License-Identifier: GPL-3.0-or-later

// The built LV2 bundle as lilv reads and hosts it: its description, the
// notes it plays through the control ports, bypass, what passes through, the
// output limit against the room the host gives, the editor's messages and
// the saved state through lilv's own state code, old and new.

#include "Base64.h"
#include "CustomScaleCases.h"
#include "ExpectedNames.h"
#include "Lv2TestHost.h"
#include "SavedBlob.h"
#include "SavedTexts.h"
#include "ScaleLibrary.h"
#include "SwitchKeys.h"

#include <lv2/presets/presets.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using tonvale::Setting;
using tonvale::test::customDefaults;
using tonvale::test::Lv2Host;
using tonvale::test::Lv2Instance;
using tonvale::test::noteOff;
using tonvale::test::noteOn;
using tonvale::test::Row;
using tonvale::test::Rows;

// --- The description --------------------------------------------------------

struct Nodes
{
    explicit Nodes (LilvWorld* w)
        : world (w)
    {
    }

    ~Nodes()
    {
        for (auto* node : owned)
            lilv_node_free (node);
    }

    const LilvNode* uri (const std::string& text)
    {
        owned.push_back (lilv_new_uri (world, text.c_str()));
        return owned.back();
    }

    LilvWorld* world;
    std::vector<LilvNode*> owned;
};

constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";
constexpr const char* atomNs = "http://lv2plug.in/ns/ext/atom#";

bool collectionHas (const LilvNodes* nodes, const LilvNode* wanted)
{
    return nodes != nullptr && lilv_nodes_contains (nodes, wanted);
}

TEST (Lv2Metadata, TheBuildsBundleDescribesAHardRealTimeMidiPlugin)
{
    Lv2Host host;
    ASSERT_TRUE (host.found()) << "no " << tonvale::lv2::pluginUri << " in " << TONVALE_LV2_BUNDLE_DIR;
    Nodes nodes (host.world);
    const auto* plugin = host.plugin;

    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);
    EXPECT_EQ (std::filesystem::canonical (bundle), std::filesystem::canonical (TONVALE_LV2_BUNDLE_DIR));
    lilv_free (bundle);
    const std::string binary = lilv_node_as_uri (lilv_plugin_get_library_uri (plugin));
    EXPECT_EQ (binary.substr (binary.rfind ('/') + 1), "tonvale_dsp.so");

    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Tonvale");
    lilv_node_free (name);
    LilvNode* email = lilv_plugin_get_author_email (plugin);
    ASSERT_NE (email, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (email), "mailto:hello@tonvale.example");
    lilv_node_free (email);

    const auto* type = nodes.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    EXPECT_TRUE (lilv_world_ask (
        host.world, lilv_plugin_get_uri (plugin), type, nodes.uri (std::string (lv2Core) + "MIDIPlugin")));

    LilvNodes* optional = lilv_plugin_get_optional_features (plugin);
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    EXPECT_TRUE (collectionHas (optional, nodes.uri (std::string (lv2Core) + "hardRTCapable")));
    EXPECT_EQ (lilv_nodes_size (required), 1u);
    EXPECT_TRUE (collectionHas (required, nodes.uri (LV2_URID__map)));
    lilv_nodes_free (optional);
    lilv_nodes_free (required);
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, nodes.uri ("http://lv2plug.in/ns/ext/state#interface")));

    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), tonvale::lv2::numPorts);
}

TEST (Lv2Metadata, ThreeAtomPortsAsTheEditorExpectsThem)
{
    Lv2Host host;
    ASSERT_TRUE (host.found());
    Nodes nodes (host.world);

    struct Case
    {
        uint32_t index;
        const char* symbol;
        bool input;
        bool midi;
        bool patch;
        int minimumSize;
        bool control;
    };
    const Case cases[] {
        { tonvale::lv2::portIn, "in", true, true, true, 65536, true },
        { tonvale::lv2::portOut, "out", false, true, false, 65536, false },
        { tonvale::lv2::portNotify, "notify", false, false, false, 0, true },
    };

    const auto* sizeKey = nodes.uri ("http://lv2plug.in/ns/ext/resize-port#minimumSize");
    const auto* bufferType = nodes.uri (std::string (atomNs) + "bufferType");
    const auto* designation = nodes.uri (std::string (lv2Core) + "designation");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        const auto* port = lilv_plugin_get_port_by_index (host.plugin, c.index);
        ASSERT_NE (port, nullptr);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (host.plugin, port)), c.symbol);
        EXPECT_TRUE (lilv_port_is_a (host.plugin, port, nodes.uri (std::string (atomNs) + "AtomPort")));
        EXPECT_TRUE (lilv_port_is_a (
            host.plugin, port, nodes.uri (std::string (lv2Core) + (c.input ? "InputPort" : "OutputPort"))));
        EXPECT_EQ (lilv_port_supports_event (host.plugin, port, nodes.uri (LV2_MIDI__MidiEvent)), c.midi);
        EXPECT_EQ (lilv_port_supports_event (host.plugin, port, nodes.uri (LV2_PATCH__Message)), c.patch);

        LilvNodes* types = lilv_port_get_value (host.plugin, port, bufferType);
        EXPECT_TRUE (collectionHas (types, nodes.uri (LV2_ATOM__Sequence)));
        lilv_nodes_free (types);
        LilvNodes* designations = lilv_port_get_value (host.plugin, port, designation);
        EXPECT_EQ (collectionHas (designations, nodes.uri (std::string (lv2Core) + "control")), c.control);
        lilv_nodes_free (designations);

        LilvNode* size = lilv_port_get (host.plugin, port, sizeKey);
        EXPECT_EQ (size != nullptr ? lilv_node_as_int (size) : 0, c.minimumSize);
        lilv_node_free (size);
    }
}

// What hosts show for the four settings, written out here rather than taken
// from the tables the turtle is written from.
TEST (Lv2Metadata, TheFourSettingsInPlainUnitsWithEveryValueNamed)
{
    Lv2Host host;
    ASSERT_TRUE (host.found());
    Nodes nodes (host.world);

    struct Case
    {
        uint32_t index;
        const char* symbol;
        const char* name;
        float minimum, maximum, defaultValue;
        std::vector<std::string> labels;
    };
    const Case cases[] {
        { 3, "root", "Root", 0, 11, 0, { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" } },
        { 4, "scale", "Scale", 0, 13, 1, { tonvale::test::scaleNames.begin(), tonvale::test::scaleNames.end() } },
        { 5, "layout", "Keys", 0, 2, 0, { tonvale::test::layoutNames.begin(), tonvale::test::layoutNames.end() } },
        { 6, "octave", "Octave", -3, 3, 0, { "-3", "-2", "-1", "0", "+1", "+2", "+3" } },
        { 21, "zone", "Switch zone", -1, 7, 1, { "C-1", "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        const auto* port = lilv_plugin_get_port_by_index (host.plugin, c.index);
        ASSERT_NE (port, nullptr);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (host.plugin, port)), c.symbol);
        LilvNode* name = lilv_port_get_name (host.plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), c.name);
        lilv_node_free (name);

        EXPECT_TRUE (lilv_port_is_a (host.plugin, port, nodes.uri (std::string (lv2Core) + "ControlPort")));
        EXPECT_TRUE (lilv_port_is_a (host.plugin, port, nodes.uri (std::string (lv2Core) + "InputPort")));
        EXPECT_TRUE (lilv_port_has_property (host.plugin, port, nodes.uri (std::string (lv2Core) + "integer")));
        EXPECT_TRUE (lilv_port_has_property (host.plugin, port, nodes.uri (std::string (lv2Core) + "enumeration")));

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (host.plugin, port, &defaultValue, &minimum, &maximum);
        EXPECT_EQ (lilv_node_as_float (defaultValue), c.defaultValue);
        EXPECT_EQ (lilv_node_as_float (minimum), c.minimum);
        EXPECT_EQ (lilv_node_as_float (maximum), c.maximum);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

        std::map<float, std::string> points;
        LilvScalePoints* scalePoints = lilv_port_get_scale_points (host.plugin, port);
        LILV_FOREACH (scale_points, i, scalePoints)
        {
            const auto* point = lilv_scale_points_get (scalePoints, i);
            points[lilv_node_as_float (lilv_scale_point_get_value (point))] =
                lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (scalePoints);

        std::map<float, std::string> expected;
        for (size_t i = 0; i < c.labels.size(); ++i)
            expected[c.minimum + (float) i] = c.labels[i];
        EXPECT_EQ (points, expected);
    }

    const auto* enabled = lilv_plugin_get_port_by_designation (
        host.plugin, nodes.uri (std::string (lv2Core) + "InputPort"), nodes.uri (std::string (lv2Core) + "enabled"));
    ASSERT_NE (enabled, nullptr);
    EXPECT_EQ (lilv_port_get_index (host.plugin, enabled), tonvale::lv2::portEnabled);
    EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (host.plugin, enabled)), "enabled");
    EXPECT_TRUE (lilv_port_has_property (host.plugin, enabled, nodes.uri (std::string (lv2Core) + "toggled")));
    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
    lilv_port_get_range (host.plugin, enabled, &defaultValue, &minimum, &maximum);
    EXPECT_EQ (lilv_node_as_float (defaultValue), 1.0f);
    EXPECT_EQ (lilv_node_as_float (minimum), 0.0f);
    EXPECT_EQ (lilv_node_as_float (maximum), 1.0f);
    lilv_node_free (defaultValue);
    lilv_node_free (minimum);
    lilv_node_free (maximum);
}

// The editor is described only where its binary is built; the turtle writer
// describes it when told its binary.
// The Switch keys' two toggles, and the outputs of what plays that
// jalv --print-controls prints.
TEST (Lv2Metadata, SwitchTogglesAndTheOutputsOfWhatPlays)
{
    Lv2Host host;
    ASSERT_TRUE (host.found());
    Nodes nodes (host.world);

    struct Case
    {
        uint32_t index;
        const char* symbol;
        bool input;
        float minimum, maximum;
        bool toggled;
    };
    const Case cases[] {
        { 20, "switches", true, 0, 1, true },         { 22, "programs", true, 0, 1, true },
        { 23, "playing_root", false, 0, 11, false },  { 24, "playing_scale", false, 0, 13, false },
        { 25, "playing_layout", false, 0, 2, false }, { 26, "playing_octave", false, -3, 3, false },
        { 27, "playing_custom", false, 0, 1, true },  { 28, "playing_set", false, 0, 4095, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        const auto* port = lilv_plugin_get_port_by_index (host.plugin, c.index);
        ASSERT_NE (port, nullptr);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (host.plugin, port)), c.symbol);
        EXPECT_TRUE (lilv_port_is_a (host.plugin, port, nodes.uri (std::string (lv2Core) + "ControlPort")));
        EXPECT_TRUE (lilv_port_is_a (
            host.plugin, port, nodes.uri (std::string (lv2Core) + (c.input ? "InputPort" : "OutputPort"))));
        EXPECT_EQ (lilv_port_has_property (host.plugin, port, nodes.uri (std::string (lv2Core) + "toggled")),
                   c.toggled);
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (host.plugin, port, &defaultValue, &minimum, &maximum);
        EXPECT_EQ (minimum != nullptr ? lilv_node_as_float (minimum) : -99.0f, c.minimum);
        EXPECT_EQ (maximum != nullptr ? lilv_node_as_float (maximum) : -99.0f, c.maximum);
        if (c.input)
            EXPECT_EQ (defaultValue != nullptr ? lilv_node_as_float (defaultValue) : -99.0f, 0.0f);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);
    }
}

TEST (Lv2Metadata, TheEditorIsDescribedWhenItsBinaryIsBuilt)
{
    {
        Lv2Host host;
        ASSERT_TRUE (host.found());
        LilvUIs* uis = lilv_plugin_get_uis (host.plugin);
        EXPECT_EQ (lilv_uis_size (uis), TONVALE_LV2_UI_BUILT ? 1u : 0u);
        lilv_uis_free (uis);
    }

    const auto scratch = std::filesystem::temp_directory_path() / ("tonvale-turtle-" + std::to_string (::getpid()));
    std::filesystem::create_directories (scratch);
    // Started through the emulator the tests run under, if any: the system
    // would not start a program for another processor by itself.
    const auto command = std::string (TONVALE_EMULATOR) + " \"" + TONVALE_LV2_TURTLE_WRITER + "\" \"" + scratch.string()
                         + "\" tonvale_dsp.so --ui tonvale_ui.so";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;

    {
        Lv2Host host (scratch.string());
        ASSERT_TRUE (host.found());
        Nodes nodes (host.world);
        LilvUIs* uis = lilv_plugin_get_uis (host.plugin);
        ASSERT_EQ (lilv_uis_size (uis), 1u);
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        EXPECT_STREQ (lilv_node_as_uri (lilv_ui_get_uri (ui)), tonvale::lv2::uiUri);
        EXPECT_TRUE (lilv_ui_is_a (ui, nodes.uri ("http://lv2plug.in/ns/extensions/ui#X11UI")));
        const std::string binary = lilv_node_as_uri (lilv_ui_get_binary_uri (ui));
        EXPECT_EQ (binary.substr (binary.rfind ('/') + 1), "tonvale_ui.so");

        // The notify port's events reach the editor.
        LilvNodes* notifications =
            lilv_world_find_nodes (host.world,
                                   lilv_ui_get_uri (ui),
                                   nodes.uri ("http://lv2plug.in/ns/extensions/ui#portNotification"),
                                   nullptr);
        ASSERT_EQ (lilv_nodes_size (notifications), 1u);
        const auto* notification = lilv_nodes_get (notifications, lilv_nodes_begin (notifications));
        LilvNode* symbol =
            lilv_world_get (host.world, notification, nodes.uri (std::string (lv2Core) + "symbol"), nullptr);
        EXPECT_STREQ (lilv_node_as_string (symbol), "notify");
        lilv_node_free (symbol);
        lilv_nodes_free (notifications);
        lilv_uis_free (uis);
    }
    std::filesystem::remove_all (scratch);
}

// --- MIDI through the control ports ----------------------------------------

class Lv2Plugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (host.found());
        instance = host.instantiate();
        ASSERT_NE (instance, nullptr);
    }

    void set (int root, int scale, int layout, int octave)
    {
        instance->set (Setting::root, (float) root);
        instance->set (Setting::scale, (float) scale);
        instance->set (Setting::layout, (float) layout);
        instance->set (Setting::octave, (float) octave);
    }

    Rows play (std::initializer_list<Row> rows, uint32_t numSamples = 512)
    {
        for (const auto& row : rows)
            instance->midi (row);
        instance->run (numSamples);
        return instance->outputRows();
    }

    Lv2Host host;
    std::unique_ptr<Lv2Instance> instance;
};

constexpr int white = 0, black = 1, all = 2;
constexpr int major = 0, minor = 1, dorian = 2, minorPentatonic = 10;

// The note each key plays, worked out by hand: the white keys from middle C
// (or the black keys from the C# above it, or every key) step through the
// scale from its tonic, the tonic within six semitones of middle C.
TEST_F (Lv2Plugin, EveryKeyPlaysTheNoteTheSettingsGiveIt)
{
    struct Case
    {
        int root, scale, layout, octave, key;
        std::optional<int> note;
    };
    const Case cases[] {
        { 0, minor, white, 0, 60, 60 },
        { 0, minor, white, 0, 64, 63 },
        { 0, minor, white, 0, 69, 68 },
        { 0, minor, white, 0, 59, 58 },
        { 0, minor, white, 0, 61, std::nullopt },
        { 2, major, white, 0, 64, 66 },
        { 2, major, white, 0, 71, 73 },
        { 2, major, black, -1, 61, 50 },
        { 2, major, black, -1, 63, 52 },
        { 2, major, black, -1, 58, 49 },
        { 2, major, black, -1, 60, std::nullopt },
        { 0, major, all, 0, 61, 62 },
        { 0, major, all, 0, 72, 81 },
        { 0, major, all, 0, 59, 59 },
        { 3, dorian, white, 2, 60, 87 },
        { 3, dorian, white, 2, 67, 94 },
        { 3, dorian, white, 2, 84, 111 },
        { 11, minorPentatonic, black, -3, 61, 23 },
        { 11, minorPentatonic, black, -3, 70, 33 },
        { 11, minorPentatonic, black, -3, 73, 35 },
        { 0, major, all, 3, 60, 96 },
        { 0, major, all, 3, 120, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.root << "/" << c.scale << "/" << c.layout << "/" << c.octave << " key "
                                         << c.key);
        set (c.root, c.scale, c.layout, c.octave);
        const auto pressed = play ({ noteOn (3, c.key, 90, 7) });
        const auto released = play ({ noteOff (3, c.key, 20, 9) });
        if (c.note.has_value())
        {
            EXPECT_EQ (pressed, (Rows { noteOn (3, *c.note, 90, 7) }));
            EXPECT_EQ (released, (Rows { noteOff (3, *c.note, 20, 9) }));
        }
        else
        {
            EXPECT_EQ (pressed, Rows {});
            EXPECT_EQ (released, Rows {});
        }
    }
}

// Every key pressed and released in one block, under each custom scale set
// through the ports: what comes out is what the core says each key plays.
TEST_F (Lv2Plugin, CustomScalesOfEverySizePlayOnEveryLayout)
{
    for (const auto& c : tonvale::test::customScaleCases())
    {
        const auto& settings = c.settings;
        SCOPED_TRACE (testing::Message() << c.what << ", root " << settings.root << ", layout " << (int) settings.layout
                                         << ", octave " << settings.octave);
        for (const auto setting : tonvale::allSettings)
            instance->set (setting, (float) tonvale::valueOf (settings, setting));

        for (const auto& row : c.everyKey())
            instance->midi (row);
        instance->run (512);
        EXPECT_EQ (instance->outputRows(), c.played());
    }
}

// A toggle moved while keys are held: each release ends the note its press
// started, and the next press plays the new set.
TEST_F (Lv2Plugin, ACustomScaleChangedWhileKeysAreHeld)
{
    set (2, major, white, 0);
    instance->set (Setting::custom, 1);
    EXPECT_EQ (play ({ noteOn (1, 65, 90, 3) }), (Rows { noteOn (1, 67, 90, 3) })) << "D minor's fourth";
    instance->set (tonvale::intervalSetting (5), 0);
    instance->set (tonvale::intervalSetting (6), 1);
    EXPECT_EQ (play ({ noteOff (1, 65, 0, 1), noteOn (1, 65, 90, 2) }),
               (Rows { noteOff (1, 67, 0, 1), noteOn (1, 68, 90, 2) }));
    instance->set (Setting::custom, 0);
    EXPECT_EQ (play ({ noteOff (1, 65, 0, 0), noteOn (1, 65, 90, 1) }),
               (Rows { noteOff (1, 68, 0, 0), noteOn (1, 67, 90, 1) }));
}

// Ports in plain units, as hosts set them: between steps, beyond the ends,
// not a number.
TEST_F (Lv2Plugin, PortValuesAreRoundedAndKeptInRange)
{
    instance->set (Setting::root, 1.6f);   // D
    instance->set (Setting::scale, -7.0f); // Major
    instance->set (Setting::layout, 0.4f); // white keys
    instance->set (Setting::octave, 9.0f); // +3
    EXPECT_EQ (play ({ noteOn (1, 64, 100, 0) }), (Rows { noteOn (1, 66 + 36, 100, 0) }));

    instance->set (Setting::octave, std::nanf (""));
    EXPECT_EQ (play ({ noteOff (1, 64, 0, 0), noteOn (1, 62, 100, 1) }),
               (Rows { noteOff (1, 102, 0, 0), noteOn (1, 64, 100, 1) }));
}

TEST_F (Lv2Plugin, ReleasesEndTheNotesTheirPressesStartedWhateverTheSettingsBecame)
{
    EXPECT_EQ (play ({ noteOn (1, 64, 100, 0) }), (Rows { noteOn (1, 63, 100, 0) }));

    // The change applies from the block it arrives in.
    instance->set (Setting::scale, major);
    EXPECT_EQ (play ({ noteOn (1, 69, 100, 3) }), (Rows { noteOn (1, 69, 100, 3) }));
    instance->set (Setting::octave, 1);
    instance->set (Setting::layout, all);
    EXPECT_EQ (play ({ noteOff (1, 64, 0, 1), noteOff (1, 69, 0, 2), noteOn (1, 61, 100, 3) }),
               (Rows { noteOff (1, 63, 0, 1), noteOff (1, 69, 0, 2), noteOn (1, 74, 100, 3) }));
}

// A host that deactivates and activates the plug-in while keys are held still
// sends their releases: each ends the note its press started.
TEST_F (Lv2Plugin, ReleasesAfterTheHostActivatesAgainEndTheirNotes)
{
    EXPECT_EQ (play ({ noteOn (1, 64, 100, 0), noteOn (2, 69, 90, 1) }),
               (Rows { noteOn (1, 63, 100, 0), noteOn (2, 68, 90, 1) }));

    lilv_instance_deactivate (instance->get());
    instance->set (Setting::scale, major);
    lilv_instance_activate (instance->get());

    EXPECT_EQ (play ({ noteOff (1, 64, 0, 2), noteOff (2, 69, 10, 3) }),
               (Rows { noteOff (1, 63, 0, 2), noteOff (2, 68, 10, 3) }));
}

// The host's bypass, through the port designated lv2:enabled.
TEST_F (Lv2Plugin, BypassPlaysEveryKeyItselfAndKeepsTrackOfTheKeys)
{
    EXPECT_EQ (play ({ noteOn (1, 64, 100, 0) }), (Rows { noteOn (1, 63, 100, 0) }));

    instance->setEnabled (false);
    EXPECT_EQ (play ({ noteOff (1, 64, 0, 1), noteOn (1, 64, 90, 2), noteOn (1, 61, 80, 3) }),
               (Rows { noteOff (1, 63, 0, 1), noteOn (1, 64, 90, 2), noteOn (1, 61, 80, 3) }));

    instance->setEnabled (true);
    EXPECT_EQ (play ({ noteOff (1, 64, 0, 4), noteOff (1, 61, 0, 5), noteOn (1, 61, 70, 6) }),
               (Rows { noteOff (1, 64, 0, 4), noteOff (1, 61, 0, 5) }));
}

TEST_F (Lv2Plugin, EverythingThatIsNotANotePassesInPlace)
{
    const std::vector<int> sysex { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7 };
    const Rows in {
        { 0, { 0xB1, 7, 100 } },
        noteOn (2, 64, 100, 3),
        { 3, { 0xE1, 0, 0x50 } },
        { 5, { 0xC1, 12 } },
        { 6, { 0xD1, 40 } },
        { 7, { 0xA1, 64, 33 } },
        { 8, sysex },
        noteOff (2, 64, 0, 9),
        { 9, { 0xF8 } },
        { 10, { 0xB1, 64, 127 } },
    };
    for (const auto& row : in)
        instance->midi (row);
    instance->run (64);
    EXPECT_EQ (instance->outputRows(),
               (Rows { { 0, { 0xB1, 7, 100 } },
                       noteOn (2, 63, 100, 3),
                       { 3, { 0xE1, 0, 0x50 } },
                       { 5, { 0xC1, 12 } },
                       { 6, { 0xD1, 40 } },
                       { 7, { 0xA1, 63, 33 } },
                       { 8, sysex },
                       noteOff (2, 63, 0, 9),
                       { 9, { 0xF8 } },
                       { 10, { 0xB1, 64, 127 } } }));
}

// --- The output limit -------------------------------------------------------

// What a short message costs in an LV2 sequence: frame time, atom header, and
// the three bytes padded to eight.
constexpr uint32_t shortEventBytes = 24;
constexpr uint32_t sequenceHeaderBytes = 8;

uint32_t roomFor (uint32_t shortEvents) { return sequenceHeaderBytes + shortEvents * shortEventBytes; }

Rows withoutPositions (Rows rows)
{
    for (auto& row : rows)
        row.position = 0;
    return rows;
}

Rows notesOf (const Rows& rows)
{
    Rows notes;
    for (const auto& row : rows)
        if ((row.bytes[0] & 0xE0) == 0x80)
            notes.push_back (row);
    return notes;
}

// A block, then empty blocks until one comes back empty, each within the room.
Rows playAll (Lv2Instance& instance, const Rows& rows, uint32_t room, uint32_t numSamples = 512)
{
    instance.setOutputCapacity (room);
    for (const auto& row : rows)
        instance.midi (row);
    Rows out;
    for (int block = 0; block < 100; ++block)
    {
        instance.run (numSamples);
        EXPECT_LE (instance.outputBytes(), room);
        const auto next = instance.outputRows();
        if (block > 0 && next.empty())
            return out;
        out.insert (out.end(), next.begin(), next.end());
    }
    ADD_FAILURE() << "still sending after a hundred blocks";
    return out;
}

TEST_F (Lv2Plugin, ABlockThatFillsTheRoomExactlyPassesUntouched)
{
    // Controllers and pitch bend that a fuller block would thin, between
    // presses of one key, each after the first an off and an on.
    Rows in;
    for (int i = 0; i < 10; ++i)
    {
        in.push_back ({ i, { 0xB0 + i % 16, 74, i } });
        in.push_back ({ i, { 0xE0, i, 64 } });
        in.push_back (noteOn (1, 60, 100, i));
    }
    in.push_back ({ 20, { 0xB2, 1, 5 } });
    const uint32_t events = 3 + 9 * 4 + 1;

    auto unlimited = host.instantiate();
    const auto expected = playAll (*unlimited, in, roomFor (1000));
    ASSERT_EQ (expected.size(), events);

    EXPECT_EQ (playAll (*instance, in, roomFor (events)), expected);
    EXPECT_EQ (instance->outputBytes(), sequenceHeaderBytes);
}

TEST_F (Lv2Plugin, WhatDoesNotFitGoesOutInTheNextBlocksThinnedWithNothingDropped)
{
    // Thirty values of one controller, then twenty-five presses of one key:
    // more than twice the room of twenty short events.
    Rows in;
    for (int i = 0; i < 30; ++i)
        in.push_back ({ i, { 0xB0, 1, i } });
    for (int i = 0; i < 25; ++i)
        in.push_back (noteOn (1, 64, 1 + i, 30 + i));

    auto unlimited = host.instantiate();
    const auto everything = playAll (*unlimited, in, roomFor (1000));
    ASSERT_EQ (everything.size(), 30u + 1 + 24 * 2);

    const auto out = playAll (*instance, in, roomFor (20));
    EXPECT_EQ (withoutPositions (notesOf (out)), withoutPositions (notesOf (everything)));
    // The controller's values before the first note thin to its last.
    EXPECT_EQ (out.front(), (Row { 29, { 0xB0, 1, 29 } }));
    EXPECT_LT (out.size(), everything.size());

    // The held key's note ends with it.
    EXPECT_EQ (playAll (*instance, { noteOff (1, 64, 0, 3) }, roomFor (20)), (Rows { noteOff (1, 63, 0, 3) }));
}

TEST_F (Lv2Plugin, SystemExclusiveLongerThanTheRoomIsDroppedAlone)
{
    std::vector<int> tooLong (300, 0x11), fits (100, 0x22);
    tooLong.front() = fits.front() = 0xF0;
    tooLong.back() = fits.back() = 0xF7;

    const auto out = playAll (*instance,
                              { noteOn (1, 64, 100, 0), { 1, tooLong }, { 2, fits }, noteOff (1, 64, 0, 3) },
                              sequenceHeaderBytes + 200);
    EXPECT_EQ (out, (Rows { noteOn (1, 63, 100, 0), { 2, fits }, noteOff (1, 63, 0, 3) }));
}

// Long random streams, with settings, bypass and the room changing between
// blocks and now and then a block far fuller than the room: every block fits
// its room, its events lie inside it, a note-off never comes for a silent
// note nor a note-on over a sounding one, and once every key is up and what
// was held back has gone out, nothing sounds.
TEST_F (Lv2Plugin, RandomStreamsFitTheRoomAndLeaveNoNoteSounding)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE (seed);
        std::mt19937 rng (seed);
        auto uniform = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
        auto plugin = host.instantiate();

        std::array<std::array<bool, 128>, 4> held {}, sounding {};
        auto check = [&] (uint32_t numSamples, uint32_t room)
        {
            ASSERT_LE (plugin->outputBytes(), room);
            for (const auto& row : plugin->outputRows())
            {
                ASSERT_GE (row.position, 0);
                ASSERT_LT (row.position, (int) std::max (1u, numSamples));
                const int type = row.bytes[0] & 0xF0, c = row.bytes[0] & 0x0F;
                const bool on = type == 0x90 && row.bytes[2] > 0;
                if (type == 0xB0 && (row.bytes[1] == 123 || row.bytes[1] == 120))
                    sounding[(size_t) c].fill (false);
                if (type != 0x80 && type != 0x90)
                    continue;
                auto& note = sounding[(size_t) c][(size_t) row.bytes[1]];
                ASSERT_NE (note, on) << (on ? "note-on over a sounding note" : "note-off for a silent note");
                note = on;
            }
        };

        for (int block = 0; block < 300; ++block)
        {
            if (uniform (0, 3) == 0)
            {
                plugin->set (Setting::root, (float) uniform (0, 11));
                plugin->set (Setting::scale, (float) uniform (0, 13));
                plugin->set (Setting::layout, (float) uniform (0, 2));
                plugin->set (Setting::octave, (float) uniform (-3, 3));
            }
            plugin->setEnabled (uniform (0, 5) != 0);
            const uint32_t room = uniform (0, 2) == 0 ? roomFor ((uint32_t) uniform (1, 40)) : roomFor (2000);
            plugin->setOutputCapacity (room);

            const auto numSamples = (uint32_t) uniform (0, 64);
            const bool overFull = uniform (0, 30) == 0;
            std::vector<Row> rows;
            for (int i = overFull ? uniform (1500, 2500) : uniform (0, 8); i > 0; --i)
            {
                const int c = uniform (0, 3), key = uniform (36, 96), kind = uniform (0, 20);
                const int position = uniform (0, std::max (0, (int) numSamples - 1));
                if (overFull && kind < 8)
                    rows.push_back ({ position, { 0xB0 + c, uniform (1, 119), uniform (0, 127) } });
                else if (kind < 9)
                    rows.push_back (noteOn (c + 1, key, uniform (1, 127), position));
                else if (kind < 15)
                    rows.push_back (noteOff (c + 1, key, uniform (0, 127), position));
                else if (kind < 19)
                    rows.push_back (noteOn (c + 1, key, 0, position));
                else
                    rows.push_back ({ position, { 0xB0 + c, 123, 0 } });
            }
            std::stable_sort (
                rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.position < b.position; });
            for (const auto& row : rows)
            {
                plugin->midi (row);
                const int type = row.bytes[0] & 0xF0, c = row.bytes[0] & 0x0F;
                if (type == 0x90 || type == 0x80)
                    held[(size_t) c][(size_t) row.bytes[1]] = type == 0x90 && row.bytes[2] > 0;
                else if (row.bytes[1] == 123)
                    held[(size_t) c].fill (false);
            }
            plugin->run (numSamples);
            check (numSamples, room);
            if (HasFatalFailure())
                return;
        }

        for (size_t c = 0; c < held.size(); ++c)
            for (size_t key = 0; key < 128; ++key)
                if (held[c][key])
                    plugin->midi (noteOff ((int) c + 1, (int) key, 0, 0));
        plugin->setOutputCapacity (roomFor (2000));
        for (int block = 0; block < 20; ++block)
        {
            plugin->run (32);
            check (32, roomFor (2000));
        }
        for (const auto& channel : sounding)
            for (const bool note : channel)
                EXPECT_FALSE (note);
    }
}

// --- The editor's messages --------------------------------------------------

TEST_F (Lv2Plugin, TheEditorIsToldWhatPlaysWhenItAsksAndWhenItChanges)
{
    instance->run (64);
    ASSERT_EQ (instance->statuses().size(), 1u) << "the first block tells what plays";
    instance->run (64);
    EXPECT_TRUE (instance->statuses().empty()) << "nothing changed, nothing asked";

    instance->askForStatus (5);
    instance->run (64);
    auto statuses = instance->statuses();
    ASSERT_EQ (statuses.size(), 1u);
    EXPECT_EQ (statuses[0].settings, (tonvale::Settings { 0, 1, tonvale::Layout::whiteKeys, 0 }));
    EXPECT_EQ (statuses[0].editorWidth, 0);
    EXPECT_EQ (statuses[0].heldKeys, (std::array<std::int32_t, 4> {}));

    // The window's width is kept, and told back.
    instance->setEditorWidth (0, 812);
    instance->askForStatus (1);
    instance->run (64);
    statuses = instance->statuses();
    ASSERT_EQ (statuses.size(), 1u);
    EXPECT_EQ (statuses[0].editorWidth, 812);

    // A setting that moves is told without asking.
    instance->set (Setting::scale, 2);
    instance->set (Setting::octave, -2);
    instance->run (64);
    statuses = instance->statuses();
    ASSERT_EQ (statuses.size(), 1u);
    EXPECT_EQ (statuses[0].settings, (tonvale::Settings { 0, 2, tonvale::Layout::whiteKeys, -2 }));
}

TEST_F (Lv2Plugin, TheEditorSeesTheKeysHeldOnAnyChannel)
{
    const auto heldAfter = [this] (std::initializer_list<Row> rows) -> std::optional<std::vector<int>>
    {
        play (rows);
        const auto statuses = instance->statuses();
        if (statuses.empty())
            return std::nullopt;
        std::vector<int> keys;
        for (int key = 0; key < 128; ++key)
            if (statuses.back().isHeld (key))
                keys.push_back (key);
        return keys;
    };

    instance->run (64);
    // The editor's own keys come in on channel 1, as any other.
    EXPECT_EQ (
        heldAfter ({ noteOn (1, 60, 100, 0), noteOn (2, 60, 100, 1), noteOn (1, 31, 90, 2), noteOn (16, 127, 1, 3) }),
        (std::vector<int> { 31, 60, 127 }));
    EXPECT_EQ (heldAfter ({ noteOff (1, 60, 0, 0) }), std::nullopt) << "still held on channel 2";
    EXPECT_EQ (heldAfter ({ noteOn (1, 31, 0, 0), noteOn (3, 61, 100, 1) }), (std::vector<int> { 60, 61, 127 }));
    EXPECT_EQ (heldAfter ({ { 0, { 0xB1, 123, 0 } } }), (std::vector<int> { 61, 127 }));
    EXPECT_EQ (heldAfter ({ { 0, { 0xB2, 123, 0 } }, { 1, { 0xBF, 123, 0 } } }), std::vector<int> {});
}

// --- The saved state, through lilv ------------------------------------------

struct StateText
{
    // The blob's text, decoded from the StateString in a state's turtle.
    std::optional<std::string> blobText;
    bool settingsInPorts = false;
    bool customInPorts = false;
};

StateText readTurtle (const std::string& turtle)
{
    StateText result;
    const std::string key = std::string ("<") + tonvale::lv2::stateStringUri + ">";
    if (const auto at = turtle.find (key); at != std::string::npos)
    {
        const auto open = turtle.find ('"', at + key.size());
        const auto close = turtle.find ('"', open + 1);
        const auto text = turtle.substr (open + 1, close - open - 1);
        if (const auto blob = tonvale::base64::decode (text, tonvale::base64::capacityOf (text)))
            if (const auto inner = tonvale::state::textOfBlob (blob->data(), blob->size()))
                result.blobText = std::string (*inner);
    }
    result.settingsInPorts = turtle.find (tonvale::lv2::settingsInPortsUri) != std::string::npos;
    result.customInPorts = turtle.find (tonvale::lv2::customInPortsUri) != std::string::npos;
    return result;
}

// A state saved before the settings were control ports: the blob alone, as
// a literal of turtle.
std::string oldStateHolding (const std::string& literal)
{
    return std::string ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                        "<urn:tonvale:test:old>\n\ta pset:Preset ;\n\tlv2:appliesTo <")
           + tonvale::lv2::pluginUri + "> ;\n\tstate:state [\n\t\t<" + tonvale::lv2::stateStringUri + "> " + literal
           + "\n\t] .\n";
}

std::string oldState (const std::string& stateString) { return oldStateHolding ("\"" + stateString + "\""); }

std::string stateStringFor (const std::string& xml)
{
    return tonvale::base64::encode (tonvale::state::frameText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + xml));
}

std::string savedBy (int root, int scale, int layout, int octave, int width, const std::string& appended = {})
{
    return "<Tonvale editorWidth=\"" + std::to_string (width) + "\"><PARAM id=\"layout\" value=\""
           + std::to_string (layout) + ".0\"/><PARAM id=\"octave\" value=\"" + std::to_string (octave)
           + ".0\"/><PARAM id=\"root\" value=\"" + std::to_string (root) + ".0\"/><PARAM id=\"scale\" value=\""
           + std::to_string (scale) + ".0\"/>" + appended + "</Tonvale>";
}

// The same settings as this version saves them, among the others at their
// defaults.
std::string savedByThisVersion (int root, int scale, int layout, int octave, int width)
{
    const auto number = [] (int value) { return std::to_string (value) + ".0"; };
    return "<Tonvale editorWidth=\"" + std::to_string (width) + "\">"
           + tonvale::test::firstFourAmongDefaults (number (layout), number (octave), number (root), number (scale))
           + "</Tonvale>";
}

class Lv2State : public Lv2Plugin
{
protected:
    std::string save (Lv2Instance& from)
    {
        LilvState* state = host.save (from);
        EXPECT_NE (state, nullptr);
        const auto turtle = host.turtleOf (state);
        lilv_state_free (state);
        return turtle;
    }

    void restore (const std::string& turtle, Lv2Instance& into)
    {
        LilvState* state = host.stateFromTurtle (turtle);
        ASSERT_NE (state, nullptr) << turtle;
        host.restore (state, into);
        lilv_state_free (state);
    }

    std::optional<tonvale::Settings> toldSettings (Lv2Instance& plugin)
    {
        plugin.askForStatus (0);
        plugin.run (64);
        const auto statuses = plugin.statuses();
        if (statuses.empty())
            return std::nullopt;
        return statuses.back().settings;
    }
};

// The blob is byte for byte the JUCE processor's for the same settings and
// width (the worked example of tests/StateTests.cpp), so either build reads
// what the other wrote.
TEST_F (Lv2State, SavesTheJuceBuildsBlobAndTheMarkThatThePortsHoldTheSettings)
{
    set (2, 5, 1, -1);
    instance->setEditorWidth (0, 700);
    instance->run (64);

    const auto saved = readTurtle (save (*instance));
    EXPECT_EQ (saved.blobText,
               std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tonvale editorWidth=\"700\">")
                   + tonvale::test::firstFourAmongDefaults ("1.0", "-1.0", "2.0", "5.0") + "</Tonvale>");
    EXPECT_TRUE (saved.settingsInPorts);
    EXPECT_TRUE (saved.customInPorts);
}

TEST_F (Lv2State, ANewStateRestoresThePortsAndTheWidthAndThePortsRule)
{
    set (2, major, black, -1);
    instance->setEditorWidth (0, 812);
    instance->run (64);
    const auto turtle = save (*instance);

    auto fresh = host.instantiate();
    restore (turtle, *fresh);
    fresh->midi (noteOn (1, 61, 100, 0));
    fresh->askForStatus (0);
    fresh->run (64);
    EXPECT_EQ (fresh->outputRows(), (Rows { noteOn (1, 50, 100, 0) }));
    ASSERT_FALSE (fresh->statuses().empty());
    EXPECT_EQ (fresh->statuses().back().editorWidth, 812);
    EXPECT_EQ (fresh->statuses().back().settings, (tonvale::Settings { 2, major, tonvale::Layout::blackKeys, -1 }));

    // The blob's settings are not what plays: a port the host sets after
    // the restore rules from the first block.
    auto other = host.instantiate();
    restore (turtle, *other);
    other->set (Setting::root, 0);
    other->midi (noteOn (1, 61, 100, 0));
    other->run (64);
    EXPECT_EQ (other->outputRows(), (Rows { noteOn (1, 48, 100, 0) }));
}

// A state that the JUCE build saved holds the settings in the blob alone:
// they play until a control port leaves the value it had at the first block
// after the restore, and the editor is told them so that it can set the
// ports to them.
TEST_F (Lv2State, AnOldStatesSettingsPlayUntilAPortMoves)
{
    // E Dorian on the black keys, an octave up; the ports stay where they
    // were, at values of their own.
    instance->set (Setting::root, 7);
    instance->run (64);
    restore (oldState (stateStringFor (savedBy (4, dorian, black, 1, 640))), *instance);

    const tonvale::Settings fromState { 4, dorian, tonvale::Layout::blackKeys, 1 };
    EXPECT_EQ (toldSettings (*instance), fromState);
    // C# above middle C is the tonic, E, an octave up.
    EXPECT_EQ (play ({ noteOn (1, 61, 100, 0) }), (Rows { noteOn (1, 76, 100, 0) }));
    EXPECT_EQ (play ({ noteOff (1, 61, 0, 0) }), (Rows { noteOff (1, 76, 0, 0) }));

    // Saved now, the state still holds them in the blob alone, with the
    // custom scale it did not name: off.
    const auto resaved = readTurtle (save (*instance));
    EXPECT_EQ (resaved.blobText,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                   + savedBy (4, dorian, black, 1, 640, std::string (customDefaults) + tonvale::test::switchDefaults));
    EXPECT_FALSE (resaved.settingsInPorts);

    // A port moves: the ports rule again, all four. G minor, two octaves up:
    // middle C plays the G below it.
    instance->set (Setting::octave, 2);
    EXPECT_EQ (play ({ noteOn (1, 60, 100, 0) }), (Rows { noteOn (1, 55 + 24, 100, 0) }));
    EXPECT_EQ (toldSettings (*instance), (tonvale::Settings { 7, minor, tonvale::Layout::whiteKeys, 2 }));
    EXPECT_TRUE (readTurtle (save (*instance)).settingsInPorts);
}

TEST_F (Lv2State, AnOldStateWithoutSomeSettingsKeepsWhatPlayedAndForeignContent)
{
    set (5, major, white, 0);
    instance->run (64);
    restore (oldState (stateStringFor ("<Tonvale editorWidth=\"9\" x=\"&amp;y\"><Extra a=\"1\"><b/></Extra>"
                                       "<PARAM id=\"scale\" value=\"2.0\"/></Tonvale>")),
             *instance);
    EXPECT_EQ (toldSettings (*instance), (tonvale::Settings { 5, dorian, tonvale::Layout::whiteKeys, 0 }));
    EXPECT_EQ (readTurtle (save (*instance)).blobText,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tonvale editorWidth=\"9\" x=\"&amp;y\"><Extra a=\"1\"><b/>"
               "</Extra><PARAM id=\"scale\" value=\"2.0\"/>"
                   + std::string (customDefaults)
                   + "<PARAM id=\"layout\" value=\"0.0\"/><PARAM id=\"octave\" value=\"0.0\"/>"
                     "<PARAM id=\"programs\" value=\"0.0\"/><PARAM id=\"root\" value=\"5.0\"/>"
                     "<PARAM id=\"switches\" value=\"0.0\"/><PARAM id=\"zone\" value=\"1.0\"/></Tonvale>");
}

// What 1.1.0 saved of a state with a custom scale (tests/fixtures): its
// ports hold the first four and not the custom scale, which its blob kept.
// The custom scale plays from the blob until one of its ports moves.
TEST_F (Lv2State, ACustomScaleComesBackFromAStateThat110SavedAgain)
{
    std::ifstream file (TONVALE_FIXTURES_DIR "/custom-scale-through-1.1.0/lv2-state.ttl");
    const std::string turtle ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE (turtle.empty());
    restore (turtle, *instance);

    auto ukrainianDorian = tonvale::Settings { 2, major, tonvale::Layout::whiteKeys, 0 };
    ukrainianDorian.custom = true;
    ukrainianDorian.customSet = 0x6CD;
    EXPECT_EQ (toldSettings (*instance), ukrainianDorian);
    EXPECT_EQ (play ({ noteOn (1, 65, 90, 0) }), (Rows { noteOn (1, 68, 90, 0) })) << "D's raised fourth";

    const auto resaved = readTurtle (save (*instance));
    EXPECT_TRUE (resaved.settingsInPorts);
    EXPECT_FALSE (resaved.customInPorts) << "still in the blob alone";
    ASSERT_TRUE (resaved.blobText.has_value());
    EXPECT_NE (resaved.blobText->find ("<PARAM id=\"custom\" value=\"1.0\"/>"), std::string::npos);

    // A port of the custom scale moves: its ports rule, all twelve.
    instance->set (tonvale::intervalSetting (1), 1);
    EXPECT_EQ (play ({ noteOff (1, 65, 0, 0), noteOn (1, 65, 90, 1) }),
               (Rows { noteOff (1, 68, 0, 0), noteOn (1, 67, 90, 1) }))
        << "the custom scale off, D major";
    EXPECT_TRUE (readTurtle (save (*instance)).customInPorts);
}

// The library's scales as presets: each turns the custom scale on with its
// notes and leaves the root, the keys and the octave as they are.
TEST_F (Lv2State, PresetsSetTheCustomScaleToALibraryScale)
{
    LilvNode* presetClass = lilv_new_uri (host.world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri (host.world, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related (host.plugin, presetClass);
    std::map<std::string, std::string> uriByName;
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (host.world, preset);
        LilvNodes* labels = lilv_world_find_nodes (host.world, preset, label, nullptr);
        if (labels != nullptr && lilv_nodes_size (labels) == 1)
            uriByName[lilv_node_as_string (lilv_nodes_get_first (labels))] = lilv_node_as_uri (preset);
        lilv_nodes_free (labels);
    }
    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);

    ASSERT_EQ (uriByName.size(), tonvale::scaleLibrary.size());
    for (const auto& entry : tonvale::scaleLibrary)
        EXPECT_EQ (uriByName.count (entry.name), 1u) << entry.name;

    set (9, dorian, black, 1);
    LilvNode* uri = lilv_new_uri (host.world, uriByName["Hirajoshi"].c_str());
    LilvState* preset = lilv_state_new_from_world (host.world, &host.urids.map, uri);
    lilv_node_free (uri);
    ASSERT_NE (preset, nullptr);
    host.restore (preset, *instance);
    lilv_state_free (preset);

    auto hirajoshi = tonvale::Settings { 9, dorian, tonvale::Layout::blackKeys, 1 };
    hirajoshi.custom = true;
    hirajoshi.customSet = 0x18D;
    EXPECT_EQ (toldSettings (*instance), hirajoshi);
    // A Hirajoshi: A B C E F; the C# above middle C plays its tonic, up an octave.
    EXPECT_EQ (play ({ noteOn (1, 61, 90, 0), noteOn (1, 63, 90, 1) }),
               (Rows { noteOn (1, 69, 90, 0), noteOn (1, 71, 90, 1) }));
}

// A damaged state changes nothing: not what plays, not the width, not the
// next state saved.
TEST_F (Lv2State, DamagedStatesAreIgnored)
{
    set (4, 3, 2, 2);
    instance->setEditorWidth (0, 555);
    instance->run (64);
    const auto before = readTurtle (save (*instance));
    ASSERT_TRUE (before.blobText.has_value());

    auto wrongMagic = tonvale::state::frameText ("<Tonvale editorWidth=\"1\"/>");
    wrongMagic[0] = 'X';

    const std::pair<const char*, std::string> damaged[] {
        { "not base64", oldState ("not base64 at all") },
        { "a negative size", oldState ("-5.AAAA") },
        { "a size far beyond the text", oldState ("2147483647.AAAA") },
        { "a wrong magic", oldState (tonvale::base64::encode (wrongMagic)) },
        { "malformed XML", oldState (stateStringFor ("<Tonvale editorWidth=\"1\">")) },
        { "a foreign root", oldState (stateStringFor ("<Other editorWidth=\"1\"/>")) },
        { "a number where the string belongs", oldStateHolding ("7") },
    };
    for (const auto& [what, turtle] : damaged)
    {
        SCOPED_TRACE (what);
        restore (turtle, *instance);
        EXPECT_EQ (toldSettings (*instance), (tonvale::Settings { 4, 3, tonvale::Layout::allKeys, 2 }));
        const auto after = readTurtle (save (*instance));
        EXPECT_EQ (after.blobText, before.blobText);
        EXPECT_TRUE (after.settingsInPorts);
    }
}

// A host may save while blocks play: what save() reads of them, the
// settings that play and the window's width, is what some block published.
TEST_F (Lv2State, SavingWhileBlocksPlayFindsWhatABlockPlayed)
{
    std::atomic<bool> playing { true };
    std::atomic<int> blocksPlayed { 0 };
    std::thread audio (
        [&]
        {
            for (int block = 0; playing; ++block)
            {
                instance->set (Setting::octave, (float) (block % 7 - 3));
                instance->setEditorWidth (0, 600 + block % 7);
                instance->midi (noteOn (1, 60 + block % 12, 100, 0));
                instance->midi (noteOff (1, 60 + block % 12, 0, 1));
                instance->run (64);
                ++blocksPlayed;
            }
        });
    while (blocksPlayed == 0)
        std::this_thread::yield();

    std::set<std::string> expected;
    for (int octave = -3; octave <= 3; ++octave)
        for (int width = 600; width < 607; ++width)
            expected.insert ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                             + savedByThisVersion (0, minor, white, octave, width));

    for (int i = 0; i < 200 && ! HasFailure(); ++i)
    {
        LilvState* state = host.save (*instance, false);
        ASSERT_NE (state, nullptr);
        const auto saved = readTurtle (host.turtleOf (state));
        lilv_state_free (state);
        EXPECT_TRUE (saved.settingsInPorts);
        EXPECT_EQ (expected.count (saved.blobText.value_or ("none")), 1u) << saved.blobText.value_or ("none");
    }
    playing = false;
    audio.join();
}

} // namespace

//==============================================================================
// Switch keys in LV2: the plug-in cannot write its input ports, so what a
// switch changed plays until the host moves that port, the outputs say what
// plays, and the state saves it.
class Lv2SwitchKeys : public Lv2State
{
protected:
    void SetUp() override
    {
        Lv2State::SetUp();
        set (2, dorian, white, 0);
        instance->set (Setting::switches, 1.0f);
        instance->set (Setting::zone, 1.0f);
        instance->run (64);
    }

    // A zone key pressed and released at the frame.
    Rows switchBy (int place, int frame = 0)
    {
        const int key = tonvale::zoneLowestKey (1) + place;
        return play ({ noteOn (1, key, 100, frame), noteOff (1, key, 0, frame + 1) });
    }

    std::vector<float> outputs() const
    {
        std::vector<float> values;
        for (uint32_t port = tonvale::lv2::portPlayingRoot; port <= tonvale::lv2::portPlayingSet; ++port)
            values.push_back (instance->playing (port));
        return values;
    }

    // What middle C's E plays now, pressed and released.
    int noteOfE()
    {
        const auto rows = play ({ noteOn (1, 64, 100, 0), noteOff (1, 64, 0, 1) });
        return rows.empty() ? -1 : rows[0].bytes[1];
    }
};

TEST_F (Lv2SwitchKeys, OutputsSayWhatPlays)
{
    // root, scale, keys, octave, custom scale, its notes
    EXPECT_EQ (outputs(), (std::vector<float> { 2, dorian, white, 0, 0, 0x5AD }));
    EXPECT_EQ (switchBy (7), Rows {}); // G
    EXPECT_EQ (outputs(), (std::vector<float> { 7, dorian, white, 0, 0, 0x5AD }));
    EXPECT_EQ (switchBy (17), Rows {}); // octave up
    EXPECT_EQ (switchBy (19), Rows {}); // black keys
    EXPECT_EQ (outputs(), (std::vector<float> { 7, dorian, black, 1, 0, 0x5AD }));

    // From Hungarian Minor, the next is the library's first: the custom scale
    // on, holding Harmonic Major.
    instance->set (Setting::scale, 13.0f);
    instance->run (64);
    EXPECT_EQ (switchBy (14), Rows {});
    EXPECT_EQ (outputs(),
               (std::vector<float> { 7, 13, black, 1, 1, (float) tonvale::pitchSetOf (tonvale::namedScale (14)) }));
}

TEST_F (Lv2SwitchKeys, ASwitchedValuePlaysUntilTheHostMovesItsPort)
{
    EXPECT_EQ (noteOfE(), 65); // D Dorian: F
    switchBy (0);              // root C
    for (int block = 0; block < 3; ++block)
        EXPECT_EQ (noteOfE(), 63) << "C Dorian: E flat, as long as the port stays";
    // The host moves another port: the root stays switched.
    instance->set (Setting::octave, 1.0f);
    EXPECT_EQ (noteOfE(), 75);
    // It moves the root's port: the port plays.
    instance->set (Setting::root, 9.0f);
    EXPECT_EQ (noteOfE(), 72); // A Dorian, an octave up: C
    EXPECT_EQ (instance->playing (tonvale::lv2::portPlayingRoot), 9.0f);
}

// The state holds what plays: a switched root comes back in a fresh
// instance whose ports the host restores to what they were.
TEST_F (Lv2SwitchKeys, TheStateSavesWhatPlays)
{
    switchBy (5); // root F
    const auto saved = save (*instance);
    const auto text = readTurtle (saved);
    ASSERT_TRUE (text.blobText.has_value());
    EXPECT_NE (text.blobText->find ("<PARAM id=\"root\" value=\"5.0\"/>"), std::string::npos) << *text.blobText;
    EXPECT_FALSE (text.settingsInPorts) << "the root's port holds D, not what plays";

    auto fresh = host.instantiate();
    ASSERT_NE (fresh, nullptr);
    instance = std::move (fresh);
    restore (saved, *instance);
    EXPECT_EQ (toldSettings (*instance)->root, 5);
    EXPECT_EQ (noteOfE(), 68); // F Dorian: A flat
    EXPECT_EQ (instance->playing (tonvale::lv2::portPlayingRoot), 5.0f);
    EXPECT_EQ (instance->playing (tonvale::lv2::portPlayingScale), (float) dorian);
}

// A zone key taken as a switch, pressed again while the host bypasses the
// plug-in, sounds as itself; its release afterwards ends that note.
TEST_F (Lv2SwitchKeys, AZoneKeyPressedAgainWhileBypassedIsReleasedAfterIt)
{
    const int key = tonvale::zoneLowestKey (1) + 4;
    EXPECT_EQ (play ({ noteOn (1, key, 100, 0) }), Rows {});
    instance->setEnabled (false);
    EXPECT_EQ (play ({ noteOn (1, key, 90, 5) }), (Rows { noteOn (1, key, 90, 5) }));
    instance->setEnabled (true);
    EXPECT_EQ (play ({ noteOff (1, key, 0, 0) }), (Rows { noteOff (1, key, 0, 0) }));
}
