// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Tonvale as an LV2 plug-in, built on the JUCE-free core alone: the
// settings as control ports, MIDI in and out as atom sequences, the editor's
// messages as Lv2Protocol.h describes them, and the saved state in the blob
// every earlier version wrote.

#include "HeldKeys.h"
#include "KeyMap.h"
#include "Lv2Protocol.h"
#include "MusicModel.h"
#include "NoteRemapper.h"
#include "StateDocument.h"
#include "SwitchKeys.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>

namespace tonvale::lv2
{

class Plugin
{
public:
    // Nothing when the host offers no URID map.
    static std::unique_ptr<Plugin> create (const LV2_Feature* const* features);

    explicit Plugin (LV2_URID_Map& map);

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    void connectPort (std::uint32_t port, void* data) noexcept;
    // Forgets the keys held and what waits for the next block.
    void activate() noexcept;

    // Never allocates, locks or logs once the core's reserved storage
    // suffices, which it does for what a host's 64 KiB buffers hold.
    void run (std::uint32_t numSamples);

    // The blob, and the mark that the control ports hold the settings when
    // they do. May run beside run(): the two share atomics only.
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    // Not beside run(), as the host guarantees.
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    struct Urids
    {
        explicit Urids (LV2_URID_Map& map);

        LV2_URID atomBool, atomInt, atomString, atomVector, midiEvent;
        LV2_URID patchGet, patchSet, patchProperty, patchSubject, patchValue;
        LV2_URID stateString, settingsInPorts, customInPorts, status, editorWidth, heldKeys;
        std::array<LV2_URID, 6> settings;
    };

    // What plays, for save() and the Status: the settings, and whether the
    // first four and the custom scale come from a restored state rather than
    // the control ports.
    struct Playing
    {
        Settings settings;
        bool fromState = false;
        bool customFromState = false;
    };

    // A group of ports that may follow a restored state instead: it does
    // until one of its ports leaves the value it had at the first block
    // after the restore.
    struct Follower
    {
        bool custom = false;
        bool following = false;
        bool waitingForFirstBlock = false;
        Settings portsAtFirstBlock;

        bool holds (Setting setting) const noexcept
        {
            return custom ? isCustomScaleSetting (setting) : setting < Setting::custom;
        }
        // Whether the group still follows the state, given the ports now.
        bool follows (const Settings& ports) noexcept;
    };

    static Follower customFollower() noexcept
    {
        Follower follower;
        follower.custom = true;
        return follower;
    }

    // A setting a switch key changed: it plays the switched value until the
    // host moves its port away from the value the port had then.
    struct Switched
    {
        bool active = false;
        int value = 0;
        int portValue = 0;
    };

    static std::uint64_t pack (const Playing&) noexcept;
    static Playing unpack (std::uint64_t) noexcept;

    Settings readPorts() const noexcept;
    Settings choosePlaying (const Settings& ports) noexcept;
    void keepSwitched (const Settings& before, const Settings& after, const Settings& ports) noexcept;
    void storePlaying (const Settings& playing, const Settings& ports) noexcept;
    void writePlayingPorts (const Settings& playing) noexcept;
    void handOver (const Playing&) noexcept;
    void readMessage (const LV2_Atom& atom) noexcept;
    void writeOutput (const EventList& events) noexcept;
    void writeStatus (const Settings& playing) noexcept;

    const Urids urids;
    LV2_Atom_Forge forge {};

    const LV2_Atom_Sequence* in = nullptr;
    LV2_Atom_Sequence* out = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    std::array<const float*, numSettings> settingPorts {};
    const float* enabledPort = nullptr;
    std::array<float*, std::size (playingPorts)> playingOutputs {};

    NoteRemapper remapper;
    KeyMap keyMap;
    HeldKeys heldKeys;
    SwitchKeys switchKeys;
    std::array<Switched, numSettings> switched {};
    bool anySwitched = false;

    // The audio thread's side of a restored state without the ports' marks.
    Follower firstFour {};
    Follower customScale = customFollower();
    Settings stateSettings;
    std::uint32_t restoresSeen = 0;

    // What the editor last heard; the Status goes out again when it changes.
    struct Reported
    {
        Settings settings;
        int editorWidth = 0;
        std::array<std::int32_t, 4> heldKeys {};
        bool valid = false;
    };
    Reported reported;
    bool statusAsked = false;

    // Shared with save() and restore().
    std::atomic<std::uint64_t> playing;
    std::atomic<std::uint64_t> restored;
    std::atomic<std::uint32_t> restoreCount { 0 };
    std::atomic<int> editorWidth { 0 };

    // save() and restore() only.
    state::StateDocument document;
};

} // namespace tonvale::lv2
