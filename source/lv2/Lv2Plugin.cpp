// SPDX-License-Identifier: GPL-3.0-or-later

#include "Lv2Plugin.h"

#include "Base64.h"
#include "Parameters.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace tonvale::lv2
{
namespace
{

// Runs the plug-in block by block: run reads the setting ports, chooses the settings that play,
// sends each MIDI event through the switch keys and the key map, then writes the MIDI, the playing
// ports and the Status. A setting plays from its port, from a restored state until a port of its
// group moves, or from a switch until its own port moves. save and restore meet run through
// atomics: playing holds a packed snapshot of what plays, and restored with restoreCount carries a
// new state to the next block.
std::size_t indexOf (Setting setting) noexcept { return static_cast<std::size_t> (setting); }

// The Status event in the notify port: its frame time, the object's header,
// seven integers and the vector of held keys, each under its key.
constexpr std::uint32_t statusEventBytes = sizeof (std::int64_t) + sizeof (LV2_Atom_Object)
                                           + 7 * (sizeof (LV2_Atom_Property_Body) + 8) + sizeof (LV2_Atom_Property_Body)
                                           + sizeof (LV2_Atom_Vector_Body) + 4 * sizeof (std::int32_t);

// The Status's integers after the width, in order.
constexpr std::array<Setting, 5> statusSettings {
    Setting::root, Setting::scale, Setting::layout, Setting::octave, Setting::custom
};

// A mark that is missing, of another type or too short reads as false, so a state without marks is
// taken as one whose ports do not hold the settings.
bool readMark (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, LV2_URID key, LV2_URID atomBool)
{
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* mark = retrieve (handle, key, &size, &type, &flags);
    if (mark == nullptr || type != atomBool || size < sizeof (std::int32_t))
        return false;
    std::int32_t value = 0;
    // Copied out, as the host's pointer comes with no promise of alignment.
    std::memcpy (&value, mark, sizeof (value));
    return value != 0;
}

// A port's body is its atom.size bytes; an output sequence that has no room
// for its own header is written as an empty one.
void beginSequence (LV2_Atom_Forge& forge, LV2_Atom_Sequence& port, LV2_Atom_Forge_Frame& frame) noexcept
{
    // Read first, since writing the sequence head overwrites this field. The size leaves out the
    // atom's own header, so the buffer below adds it back.
    const auto capacity = port.atom.size;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (&port), sizeof (LV2_Atom) + capacity);
    if (lv2_atom_forge_sequence_head (&forge, &frame, 0) == 0)
        port.atom = { 0, forge.Sequence };
}

} // namespace

// The settings array is read through indexOf, so its URIs must stand in the order of Setting's
// values; writeStatus also expects the custom set right after the five in statusSettings.
Plugin::Urids::Urids (LV2_URID_Map& map)
    : atomBool (map.map (map.handle, LV2_ATOM__Bool))
    , atomInt (map.map (map.handle, LV2_ATOM__Int))
    , atomString (map.map (map.handle, LV2_ATOM__String))
    , atomVector (map.map (map.handle, LV2_ATOM__Vector))
    , midiEvent (map.map (map.handle, LV2_MIDI__MidiEvent))
    , patchGet (map.map (map.handle, LV2_PATCH__Get))
    , patchSet (map.map (map.handle, LV2_PATCH__Set))
    , patchProperty (map.map (map.handle, LV2_PATCH__property))
    , patchSubject (map.map (map.handle, LV2_PATCH__subject))
    , patchValue (map.map (map.handle, LV2_PATCH__value))
    , stateString (map.map (map.handle, stateStringUri))
    , settingsInPorts (map.map (map.handle, settingsInPortsUri))
    , customInPorts (map.map (map.handle, customInPortsUri))
    , status (map.map (map.handle, statusUri))
    , editorWidth (map.map (map.handle, editorWidthUri))
    , heldKeys (map.map (map.handle, heldKeysUri))
    , settings { map.map (map.handle, rootUri),   map.map (map.handle, scaleUri),  map.map (map.handle, layoutUri),
                 map.map (map.handle, octaveUri), map.map (map.handle, customUri), map.map (map.handle, customSetUri) }
{
}

std::unique_ptr<Plugin> Plugin::create (const LV2_Feature* const* features)
{
    // The feature list ends with a null pointer and may itself be null. Without a URID map no
    // message could be told apart, so there is no plug-in then.
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0 && (*feature)->data != nullptr)
            return std::make_unique<Plugin> (*static_cast<LV2_URID_Map*> ((*feature)->data));
    return nullptr;
}

// Both words start as packed defaults, so a save or restore before the first block unpacks valid
// settings.
Plugin::Plugin (LV2_URID_Map& map)
    : urids (map)
    , playing (pack ({}))
    , restored (pack ({}))
{
    lv2_atom_forge_init (&forge, &map);
}

// Four bits each for the root and the scale, two for the layout, three for
// the octave from -3, one for where the settings come from, one for the
// custom scale, its twelve notes, and one for where it comes from; then
// Switch keys, the zone from -1 in four bits, and Program change.
std::uint64_t Plugin::pack (const Playing& p) noexcept
{
    const auto& s = p.settings;
    // Everything goes into one 64-bit word, so that another thread reads a whole set or the one
    // before it, never a mixture, without a lock. Root 2, scale 1, layout 0 and octave 0 give 2 +
    // 16 + 0 + 3072 = 3090, the octave stored as 3. Each shift here has its twin in unpack; the
    // next free bit is 34.
    return static_cast<std::uint64_t> (s.root) | static_cast<std::uint64_t> (s.scale) << 4
           | static_cast<std::uint64_t> (s.layout) << 8 | static_cast<std::uint64_t> (s.octave + 3) << 10
           | (p.fromState ? 1u : 0u) << 13 | (s.custom ? 1u : 0u) << 14
           | static_cast<std::uint64_t> (s.customSet & everyPitch) << 15 | (p.customFromState ? 1u : 0u) << 27
           | static_cast<std::uint64_t> (s.switches ? 1 : 0) << 28 | static_cast<std::uint64_t> (s.zone + 1) << 29
           | static_cast<std::uint64_t> (s.programs ? 1 : 0) << 33;
}

Plugin::Playing Plugin::unpack (std::uint64_t bits) noexcept
{
    Settings s;
    s.root = static_cast<int> (bits & 0xF);
    s.scale = static_cast<int> ((bits >> 4) & 0xF);
    s.layout = layoutFromIndex (static_cast<int> ((bits >> 8) & 0x3));
    // Undoes the offset of pack: a stored 5 is octave 2. The zone below works the same way, a
    // stored 0 being -1.
    s.octave = static_cast<int> ((bits >> 10) & 0x7) - 3;
    s.custom = ((bits >> 14) & 1) != 0;
    s.customSet = static_cast<PitchSet> ((bits >> 15) & everyPitch);
    s.switches = ((bits >> 28) & 1) != 0;
    s.zone = static_cast<int> ((bits >> 29) & 0xF) - 1;
    s.programs = ((bits >> 33) & 1) != 0;
    return { s, ((bits >> 13) & 1) != 0, ((bits >> 27) & 1) != 0 };
}

// The first block after a restore only records the ports, so values the host sets between restore
// and that block do not count as a move. Later blocks compare with that record: if the octave port
// read 0 then and reads 1 now, following ends for the whole group. Moving the port back does not
// resume it; a new restore does.
bool Plugin::Follower::follows (const Settings& ports) noexcept
{
    if (following && waitingForFirstBlock)
        portsAtFirstBlock = ports;
    else if (following)
        for (const auto setting : allSettings)
            if (holds (setting) && valueOf (ports, setting) != valueOf (portsAtFirstBlock, setting))
                following = false;
    waitingForFirstBlock = false;
    return following;
}

void Plugin::connectPort (std::uint32_t port, void* data) noexcept
{
    switch (port)
    {
        case portIn:
            in = static_cast<const LV2_Atom_Sequence*> (data);
            break;
        case portOut:
            out = static_cast<LV2_Atom_Sequence*> (data);
            break;
        case portNotify:
            notify = static_cast<LV2_Atom_Sequence*> (data);
            break;
        case portEnabled:
            enabledPort = static_cast<const float*> (data);
            break;
        default:
            // The setting ports are tried first, then the playing outputs, which take consecutive
            // numbers from portPlayingRoot. A number in neither group is ignored.
            if (const auto setting = settingAt (port))
                settingPorts[indexOf (*setting)] = static_cast<const float*> (data);
            else if (port >= portPlayingRoot && port < portPlayingRoot + playingOutputs.size())
                playingOutputs[port - portPlayingRoot] = static_cast<float*> (data);
            break;
    }
}

// Keys held and events waiting stay, as in the VST3 build: a host that
// deactivates and activates again in the middle of a performance still sends
// the releases, and each must end the note its press started.
void Plugin::activate() noexcept {}

Settings Plugin::readPorts() const noexcept
{
    Settings settings;
    for (const auto setting : allSettings)
    {
        const auto* port = settingPorts[indexOf (setting)];
        // A port the host has not connected counts as its setting's default.
        const int value = port != nullptr ? valueFromPlain (setting, *port) : infoFor (setting).defaultValue;
        settings = withValue (settings, setting, value);
    }
    return settings;
}

Settings Plugin::choosePlaying (const Settings& ports) noexcept
{
    // Pairs with the release in handOver: once the new count is seen, the load of restored below
    // sees the word stored before it. Several restores between two blocks are taken as one, the
    // latest.
    const auto count = restoreCount.load (std::memory_order_acquire);
    if (count != restoresSeen)
    {
        restoresSeen = count;
        const auto handed = unpack (restored.load (std::memory_order_relaxed));
        stateSettings = handed.settings;
        firstFour.following = handed.fromState;
        customScale.following = handed.customFromState;
        firstFour.waitingForFirstBlock = customScale.waitingForFirstBlock = true;
        // A restored state replaces what the switches had set, so none of their values may lie on
        // top of it.
        switched.fill ({});
        anySwitched = false;
    }

    auto settings = ports;
    // Both calls are made in each block, outside the condition below: they also record the first
    // ports and notice the moves, which a short-circuit would skip.
    const bool fromState = firstFour.follows (ports);
    const bool customFromState = customScale.follows (ports);
    // Most blocks play their ports as they stand.
    if (! fromState && ! customFromState && ! anySwitched)
        return settings;

    anySwitched = false;
    for (const auto setting : allSettings)
    {
        // Layers go from weakest to strongest: the port, the restored state over it, then a
        // switched value over both.
        if ((firstFour.holds (setting) && fromState) || (customScale.holds (setting) && customFromState))
            settings = withValue (settings, setting, valueOf (stateSettings, setting));

        auto& kept = switched[indexOf (setting)];
        // A switched value lasts while its port stands where it stood at the switch. With the
        // octave port at 0 and a switch to 1, octave 1 plays until the port reads something other
        // than 0; after that the value is dropped for good.
        kept.active = kept.active && valueOf (ports, setting) == kept.portValue;
        if (kept.active)
            settings = withValue (settings, setting, kept.value);
        // Counted afresh each time, so the early return above works again once the last switched
        // value has lapsed.
        anySwitched = anySwitched || kept.active;
    }
    return settings;
}

void Plugin::keepSwitched (const Settings& before, const Settings& after, const Settings& ports) noexcept
{
    for (const auto setting : allSettings)
        if (const int value = valueOf (after, setting); value != valueOf (before, setting))
        {
            // The port's value is kept beside the new one, for choosePlaying to tell when the port
            // moves. Settings that did not change are left alone, so values from earlier switches
            // stay.
            switched[indexOf (setting)] = { true, value, valueOf (ports, setting) };
            anySwitched = true;
        }
}

// What plays, for save(): a group that plays apart from its ports, from a
// state or from a switch, is saved as the blob holds it and not as the ports.
void Plugin::storePlaying (const Settings& settings, const Settings& ports) noexcept
{
    Playing now { settings, firstFour.following, customScale.following };
    if (settings != ports)
        for (const auto setting : allSettings)
            if (valueOf (settings, setting) != valueOf (ports, setting))
            {
                // One setting that differs marks its whole group, so that restore takes the group
                // from the blob and does not leave it to ports that say something else.
                now.fromState = now.fromState || firstFour.holds (setting);
                now.customFromState = now.customFromState || customScale.holds (setting);
            }
    // Relaxed is enough, as this one word carries the whole snapshot and no other data depends on
    // it.
    playing.store (pack (now), std::memory_order_relaxed);
}

void Plugin::writePlayingPorts (const Settings& settings) noexcept
{
    // The order is that of the ports from portPlayingRoot. The scale is held to 0 to 13, and the
    // root's bit is added to the custom set, so an empty set is written as the root alone.
    const int values[] { settings.root,
                         std::clamp (settings.scale, 0, 13),
                         static_cast<int> (settings.layout),
                         settings.octave,
                         settings.custom ? 1 : 0,
                         (settings.customSet | rootOnly) & everyPitch };
    for (std::size_t i = 0; i < playingOutputs.size(); ++i)
        if (playingOutputs[i] != nullptr)
            *playingOutputs[i] = static_cast<float> (values[i]);
}

void Plugin::run (std::uint32_t numSamples)
{
    const auto ports = readPorts();
    auto settings = choosePlaying (ports);
    // An enabled port that is not connected counts as on.
    const bool enabled = enabledPort == nullptr || *enabledPort > 0.0f;

    // The room the host gives this block, read before anything is written.
    if (out != nullptr)
        remapper.setBudget (OutputBudget::lv2 (static_cast<int> (std::min<std::uint32_t> (out->atom.size, INT_MAX))));

    // The last valid frame: 63 for a block of 64, and 0 for an empty block, where the clamp below
    // still needs an upper bound not under its lower one.
    const int lastFrame = numSamples > 0 ? static_cast<int> (std::min<std::uint32_t> (numSamples - 1, INT_MAX)) : 0;
    // The map is rebuilt only when the settings differ from those it was made for.
    if (keyMap.getSettings() != settings)
        keyMap = KeyMap (settings);

    remapper.beginBlock();
    if (in != nullptr)
    {
        LV2_ATOM_SEQUENCE_FOREACH (in, event)
        {
            // The same port carries the editor's messages, told apart from MIDI by their type.
            if (event->body.type != urids.midiEvent)
            {
                readMessage (event->body);
                continue;
            }
            // An empty event has no status byte, and the code below reads data[0].
            if (event->body.size == 0)
                continue;

            // The bytes follow the event's header directly, so one event past the pointer is the
            // first of them.
            const auto* data = reinterpret_cast<const std::uint8_t*> (event + 1);
            const auto size = std::min<std::uint32_t> (event->body.size, INT_MAX);
            // Fed before bypass, switches and mapping, so the editor shows the keys as pressed,
            // not the notes they become.
            heldKeys.add (data, size);

            // An event stamped 70 in a block of 64 is played at 63, and a negative time at 0.
            const auto frame = std::clamp<std::int64_t> (event->time.frames, 0, lastFrame);
            const MidiEvent midi { data, static_cast<int> (size), static_cast<int> (frame) };
            if (! enabled)
            {
                // The switch keys are told of bypassed events too, though no setting changes on
                // this path.
                switchKeys.bypass (midi);
                remapper.addBypassed (midi);
                continue;
            }

            // A switch applies from its own frame: the presses after it
            // in the block play the new settings.
            const auto before = settings;
            // settings goes in for the switch to change, and the copy in before shows afterwards
            // whether it did.
            const auto route = switchKeys.route (midi, settings);
            if (route == SwitchKeys::Route::pass)
            {
                remapper.addMapped (midi, keyMap);
                continue;
            }
            // A press taken by a switch never reaches addMapped; the remapper gets its status
            // byte, key and frame here instead.
            if (route == SwitchKeys::Route::takePress)
                remapper.release (data[0], data[1], midi.position);
            if (settings != before)
            {
                keepSwitched (before, settings, ports);
                // Rebuilt inside the loop, so that the next event already uses it; waiting for the
                // next block would play the rest of this one on the old settings.
                keyMap = KeyMap (settings);
            }
        }
    }

    // Comes after the loop, so a save sees what the switches in this block have set.
    storePlaying (settings, ports);
    writeOutput (remapper.endBlock());
    writePlayingPorts (settings);
    writeStatus (settings);
}

void Plugin::readMessage (const LV2_Atom& atom) noexcept
{
    // This test also accepts the older Blank and Resource forms of an object, which some hosts
    // send.
    if (! lv2_atom_forge_is_object_type (&forge, atom.type))
        return;

    const auto& object = reinterpret_cast<const LV2_Atom_Object&> (atom);
    if (object.body.otype == urids.patchGet)
    {
        // Starts as null because lv2_atom_object_get leaves the pointer alone when the key is
        // missing.
        const LV2_Atom* subject = nullptr;
        lv2_atom_object_get (&object, urids.patchSubject, &subject, 0);
        // A Get that names a subject asks about something else. An earlier request stays set until
        // writeStatus has answered it.
        statusAsked = statusAsked || subject == nullptr;
    }
    else if (object.body.otype == urids.patchSet)
    {
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (&object, urids.patchProperty, &property, urids.patchValue, &value, 0);
        // Presence and type are checked before the casts read either body, so a malformed Set is
        // passed over.
        if (property != nullptr && property->type == forge.URID && value != nullptr && value->type == urids.atomInt
            && reinterpret_cast<const LV2_Atom_URID*> (property)->body == urids.editorWidth)
            editorWidth.store (reinterpret_cast<const LV2_Atom_Int*> (value)->body, std::memory_order_relaxed);
    }
}

// Written as an atom forge would write it, straight into the port: the
// limit has kept the block within the room the host gave.
void Plugin::writeOutput (const EventList& events) noexcept
{
    if (out == nullptr)
        return;

    // The host leaves its room in the size field; it is read before the field is replaced by the
    // size used.
    const std::uint32_t capacity = out->atom.size;
    if (capacity < sizeof (LV2_Atom_Sequence_Body))
    {
        out->atom = { 0, forge.Sequence };
        return;
    }

    // A unit of 0 means that the time stamps are audio frames.
    out->body = { 0, 0 };
    auto* const begin = reinterpret_cast<std::uint8_t*> (&out->body);
    auto* const end = begin + capacity;
    auto* write = begin + sizeof (LV2_Atom_Sequence_Body);
    for (const auto event : events)
    {
        const auto size = static_cast<std::uint32_t> (event.numBytes);
        // Events start on 8-byte borders: 3 bytes of MIDI take 8 and 9 take 16, so with its
        // 16-byte header a note event fills 24.
        const auto padded = (size + 7u) & ~7u;
        // Stops at the first event that does not fit whole, so what was written stays in order and
        // is never cut in the middle.
        if (static_cast<std::size_t> (end - write) < sizeof (LV2_Atom_Event) + padded)
            break;

        LV2_Atom_Event header;
        header.time.frames = event.position;
        header.body = { size, urids.midiEvent };
        std::memcpy (write, &header, sizeof (header));
        write += sizeof (header);

        // The padding is written as zeros, as the forge writes it. A short
        // message, as most are, is gathered into one word without a call.
        if (size <= 3)
        {
            // Byte i goes to bits 8i and up: a note-on 0x90, 60, 100 makes 0x643C90, and the bits
            // left at zero are the padding.
            std::uint64_t word = 0;
            for (std::uint32_t i = 0; i < size; ++i)
                word |= static_cast<std::uint64_t> (event.data[i]) << (8 * i);
            std::memcpy (write, &word, sizeof (word));
        }
        else
        {
            std::memcpy (write, event.data, size);
            std::memset (write + size, 0, padded - size);
        }
        write += padded;
    }
    // The size counts from the body and leaves out the atom's own header. Padding is included
    // here, though each event's own size leaves it out.
    out->atom = { static_cast<std::uint32_t> (write - begin), forge.Sequence };
}

void Plugin::writeStatus (const Settings& settings) noexcept
{
    if (notify == nullptr)
        return;

    LV2_Atom_Forge_Frame sequence;
    // Begun in each block, even with nothing to tell, so that the port holds a well-formed
    // sequence for the host to read.
    beginSequence (forge, *notify, sequence);

    const Reported now { settings, editorWidth.load (std::memory_order_relaxed), heldKeys.onAnyChannel(), true };
    // Nothing has been reported before the first Status, so that one counts as changed whatever
    // its values.
    const bool changed = ! reported.valid || now.settings != reported.settings
                         || now.editorWidth != reported.editorWidth || now.heldKeys != reported.heldKeys;
    // What does not fit waits for a block with room.
    if ((statusAsked || changed) && forge.size - forge.offset >= statusEventBytes)
    {
        // The event takes 232 bytes: 8 for the time, 16 for the object, 7 integers of 24 each, and
        // 40 for the held keys. The check above covers them together, so the forge cannot run out
        // halfway through the object.
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.status);
        lv2_atom_forge_key (&forge, urids.editorWidth);
        lv2_atom_forge_int (&forge, now.editorWidth);
        for (const auto setting : statusSettings)
        {
            lv2_atom_forge_key (&forge, urids.settings[indexOf (setting)]);
            lv2_atom_forge_int (&forge, valueOf (settings, setting));
        }
        // The custom set is the sixth URI, at index 5, just after the five written in the loop.
        lv2_atom_forge_key (&forge, urids.settings[statusSettings.size()]);
        lv2_atom_forge_int (&forge, (settings.customSet | rootOnly) & everyPitch);
        lv2_atom_forge_key (&forge, urids.heldKeys);
        lv2_atom_forge_vector (&forge, sizeof (std::int32_t), urids.atomInt, 4, now.heldKeys.data());
        lv2_atom_forge_pop (&forge, &object);

        // Updated only once the Status is written: a change that found no room still differs in
        // the next block and is tried again.
        reported = now;
        statusAsked = false;
    }
    // Closes the sequence after the object inside it; frames are popped in the reverse of the
    // order they were pushed.
    lv2_atom_forge_pop (&forge, &sequence);
}

void Plugin::handOver (const Playing& next) noexcept
{
    // The word must be stored before the count is raised. The other way round, run could see the
    // new count, take the old word and not look again.
    restored.store (pack (next), std::memory_order_relaxed);
    restoreCount.fetch_add (1, std::memory_order_release);
}

LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    // The settings of the last block run, or of a restore that no block has followed yet.
    const auto now = unpack (playing.load (std::memory_order_relaxed));
    const auto text = base64::encode (document.write (now.settings, editorWidth.load (std::memory_order_relaxed)));
    constexpr auto flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

    // As the JUCE build stored it: the text with its terminating zero.
    auto status = store (handle, urids.stateString, text.c_str(), text.size() + 1, urids.atomString, flags);
    // Each mark says that a group's ports already hold what plays. A group playing from a state or
    // a switch gets no mark, and restore then reads it from the blob.
    const std::int32_t yes = 1;
    if (status == LV2_STATE_SUCCESS && ! now.fromState)
        status = store (handle, urids.settingsInPorts, &yes, sizeof (yes), urids.atomBool, flags);
    if (status == LV2_STATE_SUCCESS && ! now.customFromState)
        status = store (handle, urids.customInPorts, &yes, sizeof (yes), urids.atomBool, flags);
    // A failed store skips those after it, and its error is what the host gets.
    return status;
}

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    // Without this mark the custom mark is not even read: the ports then hold neither group.
    const bool portsHoldSettings = readMark (retrieve, handle, urids.settingsInPorts, urids.atomBool);
    const bool portsHoldCustom = portsHoldSettings && readMark (retrieve, handle, urids.customInPorts, urids.atomBool);

    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    auto status = LV2_STATE_SUCCESS;
    const auto* data = retrieve (handle, urids.stateString, &size, &type, &flags);
    if (data == nullptr)
        status = LV2_STATE_ERR_NO_PROPERTY;
    else if (type != urids.atomString)
        status = LV2_STATE_ERR_BAD_TYPE;

    // What the ports do not hold comes from the blob: all of it from a state
    // saved before the settings were ports, the custom scale from one saved
    // again by a version before its ports. A damaged blob is ignored, as the
    // JUCE build ignored it.
    Playing next { unpack (playing.load (std::memory_order_relaxed)).settings, false, false };
    // With ports that hold the settings there is something to hand over even if the blob is
    // missing or damaged: run must stop following an earlier state and drop switched values.
    bool handed = portsHoldSettings;
    if (status == LV2_STATE_SUCCESS)
    {
        const std::string_view text (static_cast<const char*> (data), size);
        if (const auto blob = base64::decode (text, base64::capacityOf (text)))
        {
            if (const auto read = document.restore (blob->data(), blob->size(), next.settings))
            {
                // The width is taken from any blob that reads well, even when the ports hold both
                // groups.
                if (read->editorWidth.has_value())
                    editorWidth.store (*read->editorWidth, std::memory_order_relaxed);
                next.fromState = ! portsHoldSettings;
                next.customFromState = ! portsHoldCustom;
                // Only a group that comes from the state takes the blob's values; for the other,
                // run will use the ports. The comparison with Setting::custom needs the first four
                // settings to stay before it in the enum.
                for (const auto setting : allSettings)
                    if ((setting < Setting::custom && next.fromState)
                        || (isCustomScaleSetting (setting) && next.customFromState))
                        next.settings = withValue (next.settings, setting, valueOf (read->settings, setting));
                handed = true;
            }
        }
    }

    if (handed)
    {
        // Set at once and not left to run, so that a save before the next block returns the
        // restored settings.
        playing.store (pack (next), std::memory_order_relaxed);
        handOver (next);
    }
    // A missing or mistyped blob is an error only when the ports do not hold the settings. A blob
    // that fails to decode still reports success and leaves what plays as it was, unless the marks
    // alone caused a hand-over.
    return portsHoldSettings ? LV2_STATE_SUCCESS : status;
}

} // namespace tonvale::lv2
