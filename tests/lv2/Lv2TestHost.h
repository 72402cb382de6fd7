// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The built LV2 bundle hosted through lilv, as a host that is not JUCE does:
// the world loads the build's bundle alone (so no installed copy stands in
// for it), the instance's ports are buffers of our own, and its state goes
// through lilv's own state code. Shared by the LV2 tests, the allocation
// test and the benchmarks. Nothing here allocates while a block runs, once
// the block's input has been given.

#include "Lv2Protocol.h"
#include "MidiRows.h"
#include "Parameters.h"

#include <lilv/lilv.h>

// A program built on JUCE finds JUCE's copy of LV2's headers before the
// system's, and the compiler does not take that copy for system headers.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#endif
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tonvale::test
{

// URIs to numbers and back, as a host maps them.
class UridMap
{
public:
    UridMap()
    {
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle handle, const char* uri)
        { return static_cast<UridMap*> (handle)->idOf (uri); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID id)
        { return static_cast<UridMap*> (handle)->uriOf (id); };
    }

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    // Safe on any thread, as hosts make it: lilv may map while a test's
    // audio thread asks for a number.
    LV2_URID idOf (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto [entry, added] = ids.emplace (uri, static_cast<LV2_URID> (uris.size() + 1));
        if (added)
            uris.push_back (&entry->first);
        return entry->second;
    }

    const char* uriOf (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return id > 0 && id <= uris.size() ? uris[id - 1]->c_str() : nullptr;
    }

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};

private:
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<const std::string*> uris;
};

// A Status the plug-in sent the editor.
struct Status
{
    int editorWidth = 0;
    Settings settings;
    std::array<std::int32_t, 4> heldKeys {};

    bool isHeld (int key) const
    {
        return (static_cast<std::uint32_t> (heldKeys[(size_t) key / 32]) >> (key % 32)) & 1u;
    }
};

class Lv2Host;

// An instance with its ports. Input is given event by event before a block
// runs; run() writes it into the input port, sets the output ports' room and
// runs the plug-in.
class Lv2Instance
{
public:
    static constexpr uint32_t bufferBytes = 4 * lv2::midiPortMinimumBytes;

    Lv2Instance (Lv2Host& host, LilvInstance* instance);
    ~Lv2Instance() { lilv_instance_free (instance); }

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    void set (Setting setting, float value) { controls[(size_t) setting] = value; }
    void setEnabled (bool on) { enabled = on ? 1.0f : 0.0f; }

    void midi (int frame, std::vector<int> bytes)
    {
        std::vector<std::uint8_t> raw (bytes.begin(), bytes.end());
        addEvent (frame, midiEvent, raw.data(), (uint32_t) raw.size());
    }

    void midi (const Row& row) { midi (row.position, row.bytes); }

    // The editor's question, and its width.
    void askForStatus (int frame);
    void setEditorWidth (int frame, int width);

    // Room for the events of the output sequence, after its own header.
    void setOutputCapacity (uint32_t bytes) { outputCapacity = bytes; }

    void run (uint32_t numSamples);
    // The same input as the last block, still in the port, once more.
    void runAgain (uint32_t numSamples);

    // The last block's output.
    Rows outputRows() const;
    std::vector<Status> statuses() const;
    uint32_t outputBytes() const { return out()->atom.size; }

    // The output ports of what plays, from playing_root on, after a block.
    float playing (uint32_t port) const { return playingOutputs[port - lv2::portPlayingRoot]; }

    LilvInstance* get() { return instance; }
    // The control ports' values, by symbol, for lilv's state code.
    float* portValue (const char* symbol);

private:
    friend class Lv2Host;

    void addEvent (int frame, LV2_URID type, const void* body, uint32_t size);
    LV2_Atom_Sequence* out() const { return reinterpret_cast<LV2_Atom_Sequence*> (outBuffer.get()); }

    Lv2Host& host;
    LilvInstance* instance;
    LV2_URID midiEvent;

    // 64-bit aligned, as atoms are.
    std::unique_ptr<std::uint64_t[]> inBuffer { new std::uint64_t[bufferBytes / 8 + 2] };
    std::unique_ptr<std::uint64_t[]> outBuffer { new std::uint64_t[bufferBytes / 8 + 2] };
    std::unique_ptr<std::uint64_t[]> notifyBuffer { new std::uint64_t[bufferBytes / 8 + 2] };
    std::vector<std::uint8_t> pending;
    std::array<float, numSettings> controls {};
    float enabled = 1.0f;
    std::array<float, std::size (lv2::playingPorts)> playingOutputs {};
    uint32_t outputCapacity = lv2::midiPortMinimumBytes;
    LV2_Atom_Forge forge {};
};

class Lv2Host
{
public:
    // The build's bundle, or another, loaded alone.
    explicit Lv2Host (const std::string& bundleDirectory = TONVALE_LV2_BUNDLE_DIR,
                      const char* pluginUri = lv2::pluginUri)
        : world (lilv_world_new())
    {
        features[0] = &mapFeature;
        features[1] = &unmapFeature;
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, (bundleDirectory + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uri = lilv_new_uri (world, pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~Lv2Host() { lilv_world_free (world); }

    Lv2Host (const Lv2Host&) = delete;
    Lv2Host& operator= (const Lv2Host&) = delete;

    bool found() const { return plugin != nullptr; }

    // A new instance, activated, or null.
    std::unique_ptr<Lv2Instance> instantiate (double sampleRate = 48000.0)
    {
        if (plugin == nullptr)
            return nullptr;
        auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
            return nullptr;
        auto result = std::make_unique<Lv2Instance> (*this, instance);
        lilv_instance_activate (instance);
        return result;
    }

    // The instance's state as lilv saves it: the plug-in's properties and,
    // unless a host keeps them itself, the control ports' values.
    LilvState* save (Lv2Instance& instance, bool withPortValues = true)
    {
        return lilv_state_new_from_instance (plugin,
                                             instance.get(),
                                             &urids.map,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             withPortValues ? &Lv2Host::getPortValue : nullptr,
                                             &instance,
                                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                             features.data());
    }

    // Restores the plug-in's properties, then the ports, as lilv does.
    void restore (const LilvState* state, Lv2Instance& instance)
    {
        lilv_state_restore (state, instance.get(), &Lv2Host::setPortValue, &instance, 0, features.data());
    }

    // A state as a host's file holds it, in turtle.
    LilvState* stateFromTurtle (const std::string& turtle)
    {
        return lilv_state_new_from_string (world, &urids.map, turtle.c_str());
    }

    std::string turtleOf (const LilvState* state)
    {
        char* text = lilv_state_to_string (world, &urids.map, &urids.unmap, state, "urn:tonvale:test:state", nullptr);
        std::string result = text != nullptr ? text : "";
        lilv_free (text);
        return result;
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;

private:
    static const void* getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
    {
        auto& instance = *static_cast<Lv2Instance*> (user);
        const float* value = instance.portValue (symbol);
        *size = value != nullptr ? sizeof (float) : 0;
        *type = instance.host.urids.idOf (LV2_ATOM__Float);
        return value;
    }

    static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
    {
        auto& instance = *static_cast<Lv2Instance*> (user);
        float* port = instance.portValue (symbol);
        auto& urids = instance.host.urids;
        if (port == nullptr)
            return;
        if (type == urids.idOf (LV2_ATOM__Float) && size == sizeof (float))
            std::memcpy (port, value, sizeof (float));
        else if (type == urids.idOf (LV2_ATOM__Double) && size == sizeof (double))
            *port = (float) *static_cast<const double*> (value);
        else if (type == urids.idOf (LV2_ATOM__Int) && size == sizeof (std::int32_t))
            *port = (float) *static_cast<const std::int32_t*> (value);
    }

    LV2_Feature mapFeature { LV2_URID__map, &urids.map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmap };
    std::array<const LV2_Feature*, 3> features {};
};

inline Lv2Instance::Lv2Instance (Lv2Host& h, LilvInstance* i)
    : host (h)
    , instance (i)
    , midiEvent (h.urids.idOf (LV2_MIDI__MidiEvent))
{
    lv2_atom_forge_init (&forge, &host.urids.map);
    for (const auto setting : allSettings)
        controls[(size_t) setting] = (float) infoFor (setting).defaultValue;
    pending.reserve (bufferBytes);

    lilv_instance_connect_port (instance, lv2::portIn, inBuffer.get());
    lilv_instance_connect_port (instance, lv2::portOut, outBuffer.get());
    lilv_instance_connect_port (instance, lv2::portNotify, notifyBuffer.get());
    for (const auto setting : allSettings)
        lilv_instance_connect_port (instance, lv2::portOf (setting), &controls[(size_t) setting]);
    lilv_instance_connect_port (instance, lv2::portEnabled, &enabled);
    for (uint32_t output = 0; output < playingOutputs.size(); ++output)
        lilv_instance_connect_port (instance, lv2::portPlayingRoot + output, &playingOutputs[output]);
}

inline float* Lv2Instance::portValue (const char* symbol)
{
    for (const auto setting : allSettings)
        if (std::strcmp (symbol, infoFor (setting).id) == 0)
            return &controls[(size_t) setting];
    return std::strcmp (symbol, "enabled") == 0 ? &enabled : nullptr;
}

// Events are kept as the sequence holds them: frame, atom header, body, padding.
inline void Lv2Instance::addEvent (int frame, LV2_URID type, const void* body, uint32_t size)
{
    LV2_Atom_Event event {};
    event.time.frames = frame;
    event.body = { size, type };
    const auto* header = reinterpret_cast<const std::uint8_t*> (&event);
    pending.insert (pending.end(), header, header + sizeof (event));
    const auto* bytes = static_cast<const std::uint8_t*> (body);
    pending.insert (pending.end(), bytes, bytes + size);
    pending.resize (pending.size() + (lv2_atom_pad_size (size) - size), 0);
}

inline void Lv2Instance::askForStatus (int frame)
{
    std::array<std::uint64_t, 16> buffer {};
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer.data()), sizeof (buffer));
    LV2_Atom_Forge_Frame object;
    auto* atom = reinterpret_cast<LV2_Atom*> (buffer.data());
    lv2_atom_forge_object (&forge, &object, 0, host.urids.idOf (LV2_PATCH__Get));
    lv2_atom_forge_pop (&forge, &object);
    addEvent (frame, atom->type, atom + 1, atom->size);
}

inline void Lv2Instance::setEditorWidth (int frame, int width)
{
    std::array<std::uint64_t, 16> buffer {};
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer.data()), sizeof (buffer));
    LV2_Atom_Forge_Frame object;
    auto* atom = reinterpret_cast<LV2_Atom*> (buffer.data());
    lv2_atom_forge_object (&forge, &object, 0, host.urids.idOf (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, host.urids.idOf (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, host.urids.idOf (lv2::editorWidthUri));
    lv2_atom_forge_key (&forge, host.urids.idOf (LV2_PATCH__value));
    lv2_atom_forge_int (&forge, width);
    lv2_atom_forge_pop (&forge, &object);
    addEvent (frame, atom->type, atom + 1, atom->size);
}

inline void Lv2Instance::run (uint32_t numSamples)
{
    auto* in = reinterpret_cast<LV2_Atom_Sequence*> (inBuffer.get());
    in->atom = { (uint32_t) (sizeof (LV2_Atom_Sequence_Body) + pending.size()), forge.Sequence };
    in->body = { 0, 0 };
    std::memcpy (in + 1, pending.data(), pending.size());
    pending.clear();

    runAgain (numSamples);
}

inline void Lv2Instance::runAgain (uint32_t numSamples)
{
    // As a host gives them: a chunk whose size is the room.
    out()->atom = { outputCapacity, forge.Chunk };
    reinterpret_cast<LV2_Atom*> (notifyBuffer.get())->size = bufferBytes;
    reinterpret_cast<LV2_Atom*> (notifyBuffer.get())->type = forge.Chunk;

    lilv_instance_run (instance, numSamples);
}

inline Rows Lv2Instance::outputRows() const
{
    Rows rows;
    const auto* sequence = out();
    if (sequence->atom.type != forge.Sequence)
        return rows;
    for (const auto* event = lv2_atom_sequence_begin (&sequence->body);
         ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (event + 1);
        if (event->body.type == midiEvent)
            rows.push_back ({ (int) event->time.frames, std::vector<int> (bytes, bytes + event->body.size) });
    }
    return rows;
}

inline std::vector<Status> Lv2Instance::statuses() const
{
    std::vector<Status> found;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (notifyBuffer.get());
    if (sequence->atom.type != forge.Sequence)
        return found;

    auto& urids = host.urids;
    for (const auto* event = lv2_atom_sequence_begin (&sequence->body);
         ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (event->body.type != forge.Object || object->body.otype != urids.idOf (lv2::statusUri))
            continue;

        Status status;
        for (const auto* property = lv2_atom_object_begin (&object->body);
             ! lv2_atom_object_is_end (&object->body, object->atom.size, property);
             property = lv2_atom_object_next (property))
        {
            const auto& value = property->value;
            const int number = value.type == forge.Int ? reinterpret_cast<const LV2_Atom_Int&> (value).body : -999;
            if (property->key == urids.idOf (lv2::editorWidthUri))
                status.editorWidth = number;
            else if (property->key == urids.idOf (lv2::rootUri))
                status.settings.root = number;
            else if (property->key == urids.idOf (lv2::scaleUri))
                status.settings.scale = number;
            else if (property->key == urids.idOf (lv2::layoutUri))
                status.settings.layout = layoutFromIndex (number);
            else if (property->key == urids.idOf (lv2::octaveUri))
                status.settings.octave = number;
            else if (property->key == urids.idOf (lv2::customUri))
                status.settings.custom = number != 0;
            else if (property->key == urids.idOf (lv2::customSetUri))
                status.settings.customSet = (PitchSet) number;
            else if (property->key == urids.idOf (lv2::heldKeysUri) && value.type == urids.idOf (LV2_ATOM__Vector))
            {
                const auto& vector = reinterpret_cast<const LV2_Atom_Vector&> (value);
                const auto count = (value.size - sizeof (LV2_Atom_Vector_Body)) / sizeof (std::int32_t);
                if (vector.body.child_type == forge.Int && count == status.heldKeys.size())
                    std::memcpy (status.heldKeys.data(), &vector + 1, sizeof (status.heldKeys));
            }
        }
        found.push_back (status);
    }
    return found;
}

} // namespace tonvale::test
