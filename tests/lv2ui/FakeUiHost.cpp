// SPDX-License-Identifier: GPL-3.0-or-later

#include "FakeUiHost.h"

#include "Lv2Protocol.h"
#include "X11Screen.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace tonvale::test
{
namespace
{
// Drives an LV2 editor in-process and turns what it does into data that tests can compare. The
// editor's callbacks get the host object as their controller or handle and append to its call and
// size lists, which the query methods later filter by URIs mapped through the host's own table.
// Input goes the other way: port events call the editor directly, while pointer input goes through
// the X server and takes effect only when the editor is idled. The X work here shares one
// connection, opened on first use and null without a display.
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}
} // namespace

// RTLD_NOW resolves the library's functions at load, so a missing one fails here with a message
// and not in the middle of a test. RTLD_LOCAL keeps its symbols from serving libraries loaded
// later.
UiLibrary::UiLibrary (const std::string& path)
    : handle (dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (handle == nullptr)
        loadError = dlerror();
}

// Editors made from this library must be closed first, since their code and descriptor live in it.
UiLibrary::~UiLibrary()
{
    if (handle != nullptr)
        dlclose (handle);
}

const LV2UI_Descriptor* UiLibrary::find (const char* uri) const
{
    if (handle == nullptr)
        return nullptr;
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (handle, "lv2ui_descriptor"));
    if (entry == nullptr)
        return nullptr;
    // The entry function is asked for index 0, 1, 2 and so on until it returns null, which LV2
    // defines as the end of the list. That same null is then the answer for an unknown URI.
    for (std::uint32_t i = 0;; ++i)
    {
        const auto* descriptor = entry (i);
        if (descriptor == nullptr || std::strcmp (descriptor->URI, uri) == 0)
            return descriptor;
    }
}

// Bytes of another length than a float's read as 0.0, just like a real zero. The copy avoids
// reading a float through a byte pointer.
float HostCall::floatValue() const
{
    float value = 0.0f;
    if (bytes.size() == sizeof (float))
        std::memcpy (&value, bytes.data(), sizeof (float));
    return value;
}

// Returns a view into the recorded bytes, so it lasts only as long as they do. An atom is refused
// when its header claims more than was recorded: a header of 8 bytes naming a body of 16 needs 24,
// so 20 recorded bytes give null.
const LV2_Atom* HostCall::atom() const
{
    if (bytes.size() < sizeof (LV2_Atom))
        return nullptr;
    const auto* atom = reinterpret_cast<const LV2_Atom*> (bytes.data());
    return lv2_atom_total_size (atom) <= bytes.size() ? atom : nullptr;
}

// A host that fails to open still constructs, with a null handle, so callers check isOpen before
// sending port events.
FakeUiHost::FakeUiHost (const LV2UI_Descriptor& descriptorIn, const Options& optionsIn)
    : descriptor (descriptorIn)
    , options (optionsIn)
{
    auto* d = display();
    if (d == nullptr)
        return;
    parent = XCreateSimpleWindow (d,
                                  DefaultRootWindow (d),
                                  options.x,
                                  options.y,
                                  static_cast<unsigned> (options.width),
                                  static_cast<unsigned> (options.height),
                                  0,
                                  BlackPixel (d, DefaultScreen (d)),
                                  BlackPixel (d, DefaultScreen (d)));
    XMapWindow (d, parent);
    // Xlib buffers requests; the sync makes the server create the window before its ID is handed
    // to the editor, which may use another connection.
    XSync (d, False);

    std::vector<LV2_Feature> features;
    if (options.withMap)
        features.push_back ({ LV2_URID__map, &map });
    // The window ID itself travels as the pointer value, not the address of a variable.
    if (options.withParent)
        features.push_back ({ LV2_UI__parent, reinterpret_cast<void*> (parent) });
    if (options.withTouch)
        features.push_back ({ LV2_UI__touch, &touchFeature });
    if (options.withResize)
        features.push_back ({ LV2_UI__resize, &resizeFeature });
    // Pointers are taken only once the features are all in place, because a growing vector would
    // move them. The list ends with null, as LV2 requires.
    std::vector<const LV2_Feature*> list;
    for (const auto& feature : features)
        list.push_back (&feature);
    list.push_back (nullptr);

    LV2UI_Widget widgetOut = nullptr;
    // The editor may already write or ask for a size inside this call; the recording members are
    // initialised by then.
    handle = descriptor.instantiate (
        &descriptor, tonvale::lv2::pluginUri, "/nowhere/", write, this, &widgetOut, list.data());
    if (handle == nullptr)
        return;
    widget = reinterpret_cast<unsigned long> (widgetOut);
    if (descriptor.extension_data != nullptr)
    {
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor.extension_data (LV2_UI__idleInterface));
        resizeInterface = static_cast<const LV2UI_Resize*> (descriptor.extension_data (LV2_UI__resize));
    }
}

// The editor is cleaned up before its parent goes, because destroying an X window destroys its
// children too.
FakeUiHost::~FakeUiHost()
{
    if (handle != nullptr)
        descriptor.cleanup (handle);
    if (parent != 0)
    {
        XDestroyWindow (display(), parent);
        XSync (display(), False);
    }
}

unsigned long FakeUiHost::parentOfEditor() const
{
    Window root = 0, parentFound = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (widget == 0 || ! XQueryTree (display(), widget, &root, &parentFound, &children, &count))
        return 0;
    // Xlib allocates the child list even though only the parent is wanted.
    if (children != nullptr)
        XFree (children);
    return parentFound;
}

LV2_URID FakeUiHost::urid (const char* uri) { return mapUri (this, uri); }

// IDs count up from 1, since 0 means failure in LV2. A known URI leaves the table unchanged and
// gives its first ID: mapping A, B, A yields 1, 2, 1.
LV2_URID FakeUiHost::mapUri (LV2_URID_Map_Handle self, const char* uri)
{
    auto& uris = static_cast<FakeUiHost*> (self)->uris;
    return uris.emplace (uri, static_cast<LV2_URID> (uris.size() + 1)).first->second;
}

// The bytes are copied because the editor's buffer need not outlive the call.
void FakeUiHost::write (
    LV2UI_Controller self, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* buffer)
{
    const auto* bytes = static_cast<const std::uint8_t*> (buffer);
    static_cast<FakeUiHost*> (self)->calls.push_back (
        { HostCall::Kind::write, port, false, protocol, std::vector<std::uint8_t> (bytes, bytes + size) });
}

void FakeUiHost::touch (LV2UI_Feature_Handle self, std::uint32_t port, bool grabbed)
{
    static_cast<FakeUiHost*> (self)->calls.push_back ({ HostCall::Kind::touch, port, grabbed, 0, {} });
}

// Parent and record change at once and 0 reports success, but the editor's ui_resize is not called
// back from here.
int FakeUiHost::requestSize (LV2UI_Feature_Handle self, int width, int height)
{
    auto& host = *static_cast<FakeUiHost*> (self);
    host.sizeRequests.emplace_back (width, height);
    XResizeWindow (display(), host.parent, static_cast<unsigned> (width), static_cast<unsigned> (height));
    XSync (display(), False);
    return 0;
}

// The call is synchronous, so anything the editor writes in answer is recorded before this
// returns.
void FakeUiHost::setControl (std::uint32_t port, float value, std::uint32_t format)
{
    descriptor.port_event (handle, port, sizeof (float), format, &value);
}

std::vector<std::uint8_t> FakeUiHost::statusAtom (const StatusFields& status, bool withOctave)
{
    alignas (8) std::array<std::uint8_t, 512> buffer {};
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());

    // One bit for each key from 0 to 127, in four words: key 48 sets bit 16 of word 1, and key 100
    // sets bit 4 of word 3.
    std::array<std::int32_t, 4> held {};
    for (const int key : status.heldKeys)
        held[static_cast<size_t> (key / 32)] |= static_cast<std::int32_t> (1u << (key % 32));

    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, urid (tonvale::lv2::statusUri));
    const std::pair<const char*, int> ints[] { { tonvale::lv2::editorWidthUri, status.editorWidth },
                                               { tonvale::lv2::rootUri, status.root },
                                               { tonvale::lv2::scaleUri, status.scale },
                                               { tonvale::lv2::layoutUri, status.layout },
                                               { tonvale::lv2::octaveUri, status.octave },
                                               { tonvale::lv2::customUri, status.custom },
                                               { tonvale::lv2::customSetUri, status.customSet } };
    for (const auto& [uri, value] : ints)
    {
        // Comparing pointers is enough here, as the table holds this very constant.
        if (! withOctave && uri == tonvale::lv2::octaveUri)
            continue;
        lv2_atom_forge_key (&forge, urid (uri));
        lv2_atom_forge_int (&forge, value);
    }
    lv2_atom_forge_key (&forge, urid (tonvale::lv2::heldKeysUri));
    lv2_atom_forge_vector (&forge, sizeof (std::int32_t), urid (LV2_ATOM__Int), 4, held.data());
    // Closing the frame ends the object; the forge has kept its size up to date, so the header
    // tells how many bytes to return. With all fields that is 224 of the 512.
    lv2_atom_forge_pop (&forge, &frame);

    const auto* atom = reinterpret_cast<const LV2_Atom*> (buffer.data());
    return { buffer.begin(), buffer.begin() + static_cast<long> (lv2_atom_total_size (atom)) };
}

void FakeUiHost::sendStatus (const StatusFields& status)
{
    const auto bytes = statusAtom (status);
    sendNotification (bytes, static_cast<std::uint32_t> (bytes.size()));
}

// The size is passed on as given, apart from the real length, so a test can cut an atom short. The
// extra word keeps the pointer valid for empty input.
void FakeUiHost::sendNotification (const std::vector<std::uint8_t>& bytes, std::uint32_t size, std::uint32_t format)
{
    // Aligned as a host's buffers are.
    std::vector<std::uint64_t> aligned ((bytes.size() + 7) / 8 + 1);
    if (! bytes.empty())
        std::memcpy (aligned.data(), bytes.data(), bytes.size());
    descriptor.port_event (
        handle, tonvale::lv2::portNotify, size, format != 0 ? format : urid (LV2_ATOM__eventTransfer), aligned.data());
}

void FakeUiHost::resizeEditor (int width, int height)
{
    // The parent takes its new size on the server before the editor is told.
    XResizeWindow (display(), parent, static_cast<unsigned> (width), static_cast<unsigned> (height));
    XSync (display(), False);
    if (resizeInterface != nullptr)
        resizeInterface->ui_resize (handle, width, height);
}

void FakeUiHost::idle()
{
    if (idleInterface != nullptr)
        idleInterface->idle (handle);
}

// The condition is tested before the first idle and once more at the end, so it runs at least
// twice and the last idle still counts.
bool FakeUiHost::idleUntil (const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! condition() && std::chrono::steady_clock::now() < end)
    {
        idle();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return condition();
}

// Idles at intervals of at least 5 ms, so 20 ms gives at most four calls and 0 gives none.
void FakeUiHost::idleFor (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        idle();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// Reads the screen as it is now, without idling. The offset is the position asked for in the
// options: with the default 40, 40, point 38, 554 is read at 78, 594.
std::uint32_t FakeUiHost::pixel (int x, int y) const
{
    const auto [sx, sy] = onScreen (x, y);
    return screen::pixelAt (sx, sy);
}

void FakeUiHost::press (int x, int y)
{
    const auto [sx, sy] = onScreen (x, y);
    screen::moveTo (sx, sy);
    // Lets the editor handle the pointer's arrival before the button goes down.
    idleFor (50);
    screen::pressButton();
}

void FakeUiHost::release() { screen::releaseButton(); }

// Returns right after the release, so the caller must idle before expecting its effect.
void FakeUiHost::click (int x, int y)
{
    press (x, y);
    idleFor (50);
    release();
}

// The pointers lead into the recorded calls, so clearing those invalidates them. Writes that hold
// no complete atom are left out.
std::vector<const LV2_Atom*> FakeUiHost::atomsWritten()
{
    std::vector<const LV2_Atom*> atoms;
    const auto transfer = urid (LV2_ATOM__eventTransfer);
    for (const auto& call : calls)
        if (call.kind == HostCall::Kind::write && call.port == tonvale::lv2::portIn && call.protocol == transfer)
            if (const auto* atom = call.atom())
                atoms.push_back (atom);
    return atoms;
}

std::vector<std::pair<std::uint32_t, float>> FakeUiHost::controlsWritten() const
{
    std::vector<std::pair<std::uint32_t, float>> writes;
    // Touches are recorded with protocol 0 as well, so the kind must be checked too.
    for (const auto& call : calls)
        if (call.kind == HostCall::Kind::write && call.protocol == 0)
            writes.emplace_back (call.port, call.floatValue());
    return writes;
}

std::vector<std::array<std::uint8_t, 3>> FakeUiHost::midiWritten()
{
    std::vector<std::array<std::uint8_t, 3>> messages;
    const auto midi = urid (LV2_MIDI__MidiEvent);
    // Only messages of exactly three bytes count, which note on and note off are.
    for (const auto* atom : atomsWritten())
        if (atom->type == midi && atom->size == 3)
        {
            const auto* bytes = static_cast<const std::uint8_t*> (LV2_ATOM_BODY_CONST (atom));
            messages.push_back ({ bytes[0], bytes[1], bytes[2] });
        }
    return messages;
}

int FakeUiHost::statusRequests()
{
    int count = 0;
    const auto object = urid (LV2_ATOM__Object), get = urid (LV2_PATCH__Get);
    // The type is tested first, because only an object has the body that the second test reads.
    for (const auto* atom : atomsWritten())
        if (atom->type == object && reinterpret_cast<const LV2_Atom_Object*> (atom)->body.otype == get)
            ++count;
    return count;
}

std::vector<int> FakeUiHost::widthsWritten()
{
    std::vector<int> widths;
    const auto object = urid (LV2_ATOM__Object), set = urid (LV2_PATCH__Set);
    const auto property = urid (LV2_PATCH__property), value = urid (LV2_PATCH__value);
    const auto widthKey = urid (tonvale::lv2::editorWidthUri);
    const auto uridType = urid (LV2_ATOM__URID), intType = urid (LV2_ATOM__Int);
    for (const auto* atom : atomsWritten())
    {
        const auto* patch = reinterpret_cast<const LV2_Atom_Object*> (atom);
        if (atom->type != object || patch->body.otype != set)
            continue;
        // A key the object lacks leaves its pointer null, hence the checks below. The 0 ends the
        // list of key and pointer pairs.
        const LV2_Atom* propertyAtom = nullptr;
        const LV2_Atom* valueAtom = nullptr;
        lv2_atom_object_get (patch, property, &propertyAtom, value, &valueAtom, 0);
        if (propertyAtom != nullptr && propertyAtom->type == uridType
            && reinterpret_cast<const LV2_Atom_URID*> (propertyAtom)->body == widthKey && valueAtom != nullptr
            && valueAtom->type == intType)
            widths.push_back (reinterpret_cast<const LV2_Atom_Int*> (valueAtom)->body);
    }
    return widths;
}

} // namespace tonvale::test
