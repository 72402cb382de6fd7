// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A small LV2 host for the editor's binary, free of JUCE: it loads
// tonvale_ui.so with dlopen, gives it a parent X window of its own, maps
// URIs, records what the editor writes and touches, and calls its idle
// interface as a host's UI thread would.

#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tonvale::test
{

// tonvale_ui.so, loaded; unloaded when it goes, as suil does.
class UiLibrary
{
public:
    explicit UiLibrary (const std::string& path);
    ~UiLibrary();
    UiLibrary (const UiLibrary&) = delete;
    UiLibrary& operator= (const UiLibrary&) = delete;

    // The descriptor of the given URI; null if the library has none.
    const LV2UI_Descriptor* find (const char* uri) const;
    const std::string& error() const { return loadError; }

private:
    void* handle = nullptr;
    std::string loadError;
};

// One thing the editor did to its host, in order.
struct HostCall
{
    enum class Kind
    {
        touch,
        write
    };
    Kind kind;
    std::uint32_t port;
    bool grabbed = false;
    std::uint32_t protocol = 0;
    std::vector<std::uint8_t> bytes;

    float floatValue() const;
    const LV2_Atom* atom() const;
};

// What the plug-in's Status says.
struct StatusFields
{
    int root = 0, scale = 1, layout = 0, octave = 0;
    int custom = 0, customSet = 0x5AD;
    int editorWidth = 0;
    std::vector<int> heldKeys;
};

class FakeUiHost
{
public:
    struct Options
    {
        // Where the parent window is on the screen, and its size.
        int x = 40, y = 40, width = 620, height = 648;
        bool withTouch = true;
        bool withResize = true;
        bool withParent = true;
        bool withMap = true;
    };

    FakeUiHost (const LV2UI_Descriptor&, const Options&);
    ~FakeUiHost();
    FakeUiHost (const FakeUiHost&) = delete;
    FakeUiHost& operator= (const FakeUiHost&) = delete;

    bool isOpen() const { return handle != nullptr; }
    // The X windows: the host's parent, and the editor's.
    unsigned long parentWindow() const { return parent; }
    unsigned long editorWindow() const { return widget; }
    // The X window the editor's window is a child of.
    unsigned long parentOfEditor() const;

    LV2_URID urid (const char* uri);

    // The host tells a control port's value, in a format: 0 is the usual.
    void setControl (std::uint32_t port, float value, std::uint32_t format = 0);
    // The plug-in's Status reaches the editor through the notify port.
    void sendStatus (const StatusFields&);
    // A Status as the atom forge writes it, to send whole or spoilt; without
    // the octave when told so.
    std::vector<std::uint8_t> statusAtom (const StatusFields&, bool withOctave = true);
    // Any bytes on the notify port, in a format: eventTransfer if 0.
    void sendNotification (const std::vector<std::uint8_t>& bytes, std::uint32_t size, std::uint32_t format = 0);
    // The host resizes the editor through its ui:resize extension, and its
    // own parent window with it.
    void resizeEditor (int width, int height);

    void idle();
    // Calls idle until the condition holds, for at most a time that only a
    // hang uses up; returns the condition.
    bool idleUntil (const std::function<bool()>& condition);
    // Calls idle for a while.
    void idleFor (int milliseconds);

    // Screen coordinates of a point of the parent window.
    std::pair<int, int> onScreen (int x, int y) const { return { options.x + x, options.y + y }; }
    std::uint32_t pixel (int x, int y) const;
    void click (int x, int y);
    void press (int x, int y);
    void release();

    // Everything recorded, and the sizes asked for through ui:resize.
    std::vector<HostCall> calls;
    std::vector<std::pair<int, int>> sizeRequests;

    // The recorded writes of atoms to the "in" port, and of values to the
    // control ports, each as the editor sent them.
    std::vector<const LV2_Atom*> atomsWritten();
    std::vector<std::pair<std::uint32_t, float>> controlsWritten() const;
    // The MIDI messages among the atoms written.
    std::vector<std::array<std::uint8_t, 3>> midiWritten();
    // How many patch:Get objects were written; the patch:Set widths.
    int statusRequests();
    std::vector<int> widthsWritten();

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle, const char*);
    static void write (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*);
    static void touch (LV2UI_Feature_Handle, std::uint32_t, bool);
    static int requestSize (LV2UI_Feature_Handle, int, int);

    const LV2UI_Descriptor& descriptor;
    Options options;
    std::unordered_map<std::string, LV2_URID> uris;
    LV2_URID_Map map { this, mapUri };
    LV2UI_Touch touchFeature { this, touch };
    LV2UI_Resize resizeFeature { this, requestSize };
    unsigned long parent = 0;
    unsigned long widget = 0;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2UI_Resize* resizeInterface = nullptr;
};

} // namespace tonvale::test
