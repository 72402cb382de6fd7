// SPDX-License-Identifier: GPL-3.0-or-later

// The LV2 editor's binary as a host meets it: tonvale_ui.so loaded with
// dlopen by a small host of our own (FakeUiHost), on a private X display
// (scripts/with-xvfb.sh). What the window shows is read off the screen and
// the pointer and keyboard are driven through the X server; what the editor
// tells the plug-in is what the host's write function and touch feature
// record.

#include "FakeUiHost.h"
#include "Lv2Protocol.h"
#include "X11Screen.h"

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

namespace
{

namespace screen = tonvale::test::screen;
using tonvale::test::FakeUiHost;
using tonvale::test::HostCall;
using tonvale::test::StatusFields;
using tonvale::test::UiLibrary;
using Options = FakeUiHost::Options;
using PortWrite = std::pair<std::uint32_t, float>;
namespace lv2 = tonvale::lv2;

constexpr std::uint32_t lit = 0xFFF5F5F5, background = 0xFF0A0A0A;
constexpr std::uint32_t playingWhiteKey = 0xFFE8E8E8, heldKey = 0xFFA3B4BE;

// Points of the window in the design's units (620 x 648 at scale 1): a
// little inside a scale button's top left corner (7 a row, 66 x 30, 4
// apart), a white key's lower part, and the header.
struct Point
{
    int x, y;
};
Point scaleButton (int index)
{
    return { 104 + (int) std::lround ((index % 7) * (488.0 - 6 * 4) / 7.0 + (index % 7) * 4.0) + 10,
             144 + (index / 7) * 34 + 5 };
}
constexpr Point key48 { 38, 554 };
constexpr Point header { 300, 40 };

UiLibrary& library()
{
    static UiLibrary loaded (TONVALE_LV2_UI_BINARY);
    return loaded;
}

const LV2UI_Descriptor& descriptor()
{
    const auto* found = library().find (lv2::uiUri);
    if (found == nullptr)
        throw std::runtime_error ("no editor in " TONVALE_LV2_UI_BINARY ": " + library().error());
    return *found;
}

// The window's content at a scale, with its top left corner at an offset
// of the host's box.
struct Placement
{
    float scale = 1.0f;
    int x = 0, y = 0;

    std::uint32_t at (const FakeUiHost& host, Point p) const
    {
        return host.pixel (x + (int) std::lround ((float) p.x * scale), y + (int) std::lround ((float) p.y * scale));
    }
};

void setPorts (FakeUiHost& host, float root, float scale, float layout, float octave)
{
    host.setControl (lv2::portRoot, root);
    host.setControl (lv2::portScale, scale);
    host.setControl (lv2::portLayout, layout);
    host.setControl (lv2::portOctave, octave);
}

bool showsScale (FakeUiHost& host, int index, Placement placement = {})
{
    return placement.at (host, scaleButton (index)) == lit
           && placement.at (host, scaleButton (index == 1 ? 2 : 1)) == background;
}

StatusFields playing (int root, int scale, int layout, int octave)
{
    StatusFields status;
    status.root = root;
    status.scale = scale;
    status.layout = layout;
    status.octave = octave;
    return status;
}

std::string describe (const std::vector<HostCall>& calls)
{
    std::ostringstream out;
    for (const auto& call : calls)
    {
        if (call.kind == HostCall::Kind::touch)
            out << "touch(" << call.port << (call.grabbed ? ",on) " : ",off) ");
        else if (call.protocol == 0)
            out << "write(" << call.port << "," << call.floatValue() << ") ";
        else
            out << "atom(" << call.port << "," << call.bytes.size() << " bytes) ";
    }
    return out.str();
}

class Lv2Ui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! screen::available())
            GTEST_SKIP() << "needs an X display: run through ctest, which starts Xvfb";
    }
};

//==============================================================================
TEST_F (Lv2Ui, NeedsAMapAndAParentAndOffersIdleAndResize)
{
    const auto& ui = descriptor();
    EXPECT_STREQ (ui.URI, lv2::uiUri);
    ASSERT_NE (ui.extension_data, nullptr);
    EXPECT_NE (ui.extension_data (LV2_UI__idleInterface), nullptr);
    EXPECT_NE (ui.extension_data (LV2_UI__resize), nullptr);
    EXPECT_EQ (ui.extension_data (LV2_UI__showInterface), nullptr);

    struct Case
    {
        const char* what;
        Options options;
        bool opens;
    };
    const Case cases[] {
        { "every feature", {}, true },
        { "no touch, no resize", { 40, 40, 620, 648, false, false, true, true }, true },
        { "no parent", { 40, 40, 620, 648, true, true, false, true }, false },
        { "no map", { 40, 40, 620, 648, true, true, true, false }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeUiHost host (ui, c.options);
        EXPECT_EQ (host.isOpen(), c.opens);
        if (c.opens)
        {
            host.idleFor (20);
            EXPECT_EQ (host.parentOfEditor(), host.parentWindow()) << "the editor's window is the parent's child";
        }
    }
}

TEST_F (Lv2Ui, OpensAtTheDesignSizeAndAsksForAStatusBeforeItTellsItsWidth)
{
    FakeUiHost host (descriptor(), {});
    ASSERT_TRUE (host.isOpen());
    ASSERT_FALSE (host.calls.empty());
    const auto* first = host.calls.front().atom();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (host.calls.front().port, lv2::portIn);
    EXPECT_EQ (host.calls.front().protocol, host.urid (LV2_ATOM__eventTransfer));
    EXPECT_EQ (first->type, host.urid (LV2_ATOM__Object));
    EXPECT_EQ (reinterpret_cast<const LV2_Atom_Object*> (first)->body.otype, host.urid (LV2_PATCH__Get));
    ASSERT_FALSE (host.sizeRequests.empty());
    EXPECT_EQ (host.sizeRequests.back(), std::make_pair (620, 648));

    // Not the settings a window shows before the host told any.
    setPorts (host, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 0); })) << "C Major shows";
    EXPECT_EQ (host.pixel (619, 597), background) << "the window fills the box";
    // The width the plug-in remembers is unknown until a Status tells it.
    EXPECT_TRUE (host.widthsWritten().empty());
    EXPECT_EQ (host.statusRequests(), 1);
    EXPECT_TRUE (host.controlsWritten().empty()) << describe (host.calls);
}

TEST_F (Lv2Ui, ShowsThePortsValuesRoundedAndWithinRange)
{
    FakeUiHost host (descriptor(), {});
    ASSERT_TRUE (host.isOpen());
    setPorts (host, 0.0f, 1.0f, 0.0f, 0.0f);

    const auto named = host.urid (LV2_UI__floatProtocol);
    const struct
    {
        float plain;
        int shown;
        // The port event's format: hosts give 0, or name the float protocol.
        std::uint32_t format;
    } cases[] {
        { 2.0f, 2, 0 },
        { 2.4f, 2, 0 },
        { 0.6f, 1, 0 },
        { -7.0f, 0, 0 },
        { 99.0f, 13, 0 },
        { 8.0f, 8, named },
        // Not a number reads as the default, Minor.
        { std::numeric_limits<float>::quiet_NaN(), 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plain);
        host.setControl (lv2::portScale, c.plain, c.format);
        EXPECT_TRUE (
            host.idleUntil ([&] { return host.pixel (scaleButton (c.shown).x, scaleButton (c.shown).y) == lit; }));
        for (int other : { 0, 1, 2, 8, 13 })
        {
            const auto expected = other == c.shown ? lit : background;
            EXPECT_EQ (host.pixel (scaleButton (other).x, scaleButton (other).y), expected) << other;
        }
    }
    EXPECT_TRUE (host.controlsWritten().empty()) << describe (host.calls);
}

TEST_F (Lv2Ui, AStatusLightsTheKeysItHolds)
{
    FakeUiHost host (descriptor(), {});
    ASSERT_TRUE (host.isOpen());
    setPorts (host, 0.0f, 2.0f, 0.0f, 0.0f);
    ASSERT_TRUE (host.idleUntil ([&] { return host.pixel (key48.x, key48.y) == playingWhiteKey; }));

    StatusFields status;
    status.scale = 2;
    status.heldKeys = { 48, 100 };
    host.sendStatus (status);
    EXPECT_TRUE (host.idleUntil ([&] { return host.pixel (key48.x, key48.y) == heldKey; })) << "key 48 held";
    EXPECT_TRUE (showsScale (host, 2)) << "Dorian, from the ports and the Status";

    status.heldKeys = { 49 };
    host.sendStatus (status);
    EXPECT_TRUE (host.idleUntil ([&] { return host.pixel (key48.x, key48.y) == playingWhiteKey; })) << "released";
    EXPECT_TRUE (host.controlsWritten().empty()) << "the Status agrees with the ports: " << describe (host.calls);
}

TEST_F (Lv2Ui, TakesNothingFromWhatIsNotAWholeStatus)
{
    FakeUiHost host (descriptor(), {});
    ASSERT_TRUE (host.isOpen());
    setPorts (host, 0.0f, 1.0f, 0.0f, 0.0f);
    // Painted first, so that the key's colour at the end is what the window
    // shows after the statuses, not a window not yet painted.
    ASSERT_TRUE (host.idleUntil ([&] { return host.pixel (key48.x, key48.y) == playingWhiteKey; }));

    // Each would light key 48 and make the editor write C# Dorian to the
    // ports, were it read.
    auto status = playing (1, 2, 0, 0);
    status.heldKeys = { 48 };
    const auto whole = host.statusAtom (status);
    const auto size = static_cast<std::uint32_t> (whole.size());
    const auto withByteAt = [&] (size_t index, std::uint8_t value)
    {
        auto bytes = whole;
        bytes[index] = value;
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint32_t size;
        std::uint32_t format;
    };
    const Case cases[] {
        { "cut short by the host", whole, size - 8, 0 },
        { "an object that claims more than the host gave", whole, 16, 0 },
        { "another kind of object", withByteAt (12, 0x7F), size, 0 },
        { "not an atom", whole, size, host.urid (LV2_UI__floatProtocol) },
        { "no bytes at all", {}, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.sendNotification (c.bytes, c.size, c.format);
        EXPECT_TRUE (host.controlsWritten().empty()) << describe (host.calls);
    }
    host.idleFor (100);
    EXPECT_EQ (host.pixel (key48.x, key48.y), playingWhiteKey);

    // A Status without all four settings still tells the held keys.
    const auto withoutOctave = host.statusAtom (status, false);
    host.sendNotification (withoutOctave, static_cast<std::uint32_t> (withoutOctave.size()));
    EXPECT_TRUE (host.controlsWritten().empty()) << describe (host.calls);
    EXPECT_TRUE (host.idleUntil ([&] { return host.pixel (key48.x, key48.y) == heldKey; }));
    EXPECT_TRUE (showsScale (host, 1));
}

//==============================================================================
TEST_F (Lv2Ui, AClickOnAScaleIsOneGestureOnTheScalePort)
{
    for (const bool withTouch : { true, false })
    {
        SCOPED_TRACE (withTouch ? "with ui:touch" : "without ui:touch");
        Options options;
        options.withTouch = withTouch;
        FakeUiHost host (descriptor(), options);
        ASSERT_TRUE (host.isOpen());
        setPorts (host, 0.0f, 1.0f, 0.0f, 0.0f);
        ASSERT_TRUE (host.idleUntil ([&] { return showsScale (host, 1); }));
        host.calls.clear();

        const auto dorian = scaleButton (2);
        host.click (dorian.x + 10, dorian.y + 5);

        std::vector<HostCall> expected;
        if (withTouch)
            expected.push_back ({ HostCall::Kind::touch, lv2::portScale, true, 0, {} });
        expected.push_back ({ HostCall::Kind::write, lv2::portScale, false, 0, {} });
        if (withTouch)
            expected.push_back ({ HostCall::Kind::touch, lv2::portScale, false, 0, {} });
        // Every call the click makes, on a busy machine too; then a while for
        // any that should not come.
        ASSERT_TRUE (host.idleUntil ([&] { return host.calls.size() >= expected.size(); })) << describe (host.calls);
        host.idleFor (100);
        ASSERT_EQ (host.calls.size(), expected.size()) << describe (host.calls);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (host.calls[i].kind, expected[i].kind) << describe (host.calls);
            EXPECT_EQ (host.calls[i].port, expected[i].port) << describe (host.calls);
            EXPECT_EQ (host.calls[i].grabbed, expected[i].grabbed) << describe (host.calls);
        }
        const auto writes = host.controlsWritten();
        ASSERT_EQ (writes.size(), 1u);
        EXPECT_EQ (writes[0].second, 2.0f) << "Dorian, in plain units";
        EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 2); })) << "Dorian lit";

        // The host's automation takes the port over right after a click:
        // the window shows the host's value.
        const auto phrygian = scaleButton (3);
        host.click (phrygian.x + 10, phrygian.y + 5);
        ASSERT_TRUE (host.idleUntil ([&] { return host.controlsWritten().size() == 2; }));
        host.setControl (lv2::portScale, 2.0f);
        EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 2); })) << "Dorian lit again";
    }
}

TEST_F (Lv2Ui, AClickOnAKeyPlaysItOnChannelOneThroughTheInPort)
{
    FakeUiHost host (descriptor(), {});
    ASSERT_TRUE (host.isOpen());
    setPorts (host, 0.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE (host.idleUntil ([&] { return host.pixel (key48.x, key48.y) == playingWhiteKey; }));
    host.calls.clear();

    host.press (key48.x, key48.y);
    ASSERT_TRUE (host.idleUntil ([&] { return host.midiWritten().size() == 1; })) << describe (host.calls);
    const auto on = host.midiWritten()[0];
    EXPECT_EQ (on[0], LV2_MIDI_MSG_NOTE_ON) << "note on, channel 1";
    EXPECT_EQ (on[1], 48);
    EXPECT_GT (on[2], 0);
    EXPECT_TRUE (host.idleUntil ([&] { return host.pixel (key48.x, key48.y) == heldKey; })) << "lit while held";

    host.release();
    ASSERT_TRUE (host.idleUntil ([&] { return host.midiWritten().size() == 2; })) << describe (host.calls);
    const auto off = host.midiWritten()[1];
    const bool isOff = off[0] == LV2_MIDI_MSG_NOTE_OFF || (off[0] == LV2_MIDI_MSG_NOTE_ON && off[2] == 0);
    EXPECT_TRUE (isOff) << "note off, channel 1: " << int (off[0]) << " " << int (off[2]);
    EXPECT_EQ (off[1], 48);
    EXPECT_TRUE (host.idleUntil ([&] { return host.pixel (key48.x, key48.y) == playingWhiteKey; }));

    // Every write was an atom on the "in" port, as eventTransfer.
    for (const auto& call : host.calls)
    {
        EXPECT_EQ (call.kind, HostCall::Kind::write);
        EXPECT_EQ (call.port, lv2::portIn);
        EXPECT_EQ (call.protocol, host.urid (LV2_ATOM__eventTransfer));
    }
}

//==============================================================================
TEST_F (Lv2Ui, WritesTheSettingsThatPlayToThePortsThatDifferFromThem)
{
    struct Case
    {
        const char* what;
        std::array<float, 4> ports;
        StatusFields status;
        std::vector<PortWrite> writes;
        // Switch keys on, the zone at C4, Program change on: the Status does
        // not carry them, and they are never written back.
        bool switchKeys = false;
    };
    const Case cases[] {
        { "all differ",
          { 0, 1, 0, 0 },
          playing (3, 5, 1, -2),
          { { 3, 3.0f }, { 4, 5.0f }, { 5, 1.0f }, { 6, -2.0f } } },
        { "the layout alone", { 3, 5, 1, -2 }, playing (3, 5, 0, -2), { { 5, 0.0f } } },
        { "none", { 7, 2, 2, 3 }, playing (7, 2, 2, 3), {} },
        { "a scale a switch key chose", { 3, 5, 1, -2 }, playing (3, 6, 1, -2), { { 4, 6.0f } }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeUiHost host (descriptor(), {});
        ASSERT_TRUE (host.isOpen());
        setPorts (host, c.ports[0], c.ports[1], c.ports[2], c.ports[3]);
        if (c.switchKeys)
        {
            host.setControl (lv2::portSwitches, 1.0f);
            host.setControl (lv2::portZone, 4.0f);
            host.setControl (lv2::portPrograms, 1.0f);
        }
        host.idleFor (20);
        host.calls.clear();
        host.sendStatus (c.status);
        EXPECT_EQ (host.controlsWritten(), c.writes) << describe (host.calls);
        for (const auto& call : host.calls)
            EXPECT_NE (call.kind, HostCall::Kind::touch) << "what plays is no gesture of the user's";
        EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, c.status.scale); }))
            << "the window shows what plays";
    }
}

TEST_F (Lv2Ui, AStatusSentBeforeAChangeReachedThePluginDoesNotUndoIt)
{
    FakeUiHost host (descriptor(), {});
    ASSERT_TRUE (host.isOpen());
    setPorts (host, 0.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE (host.idleUntil ([&] { return showsScale (host, 1); }));

    // The window's change, then a Status from before the plug-in read it.
    const auto dorian = scaleButton (2);
    host.click (dorian.x + 10, dorian.y + 5);
    ASSERT_TRUE (host.idleUntil ([&] { return host.controlsWritten().size() == 1; }));
    StatusFields status;
    host.sendStatus (status);
    EXPECT_EQ (host.controlsWritten().size(), 1u) << describe (host.calls);
    status.scale = 2;
    host.sendStatus (status);

    // The host's change (automation, its own control), then a late Status.
    host.setControl (lv2::portScale, 3.0f);
    host.sendStatus (status);
    EXPECT_EQ (host.controlsWritten().size(), 1u) << describe (host.calls);
    EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 3); }));

    // No Status agrees with the port: the editor asks for a fresh one once
    // a while has passed, and writes what that one says plays.
    const int asked = host.statusRequests();
    ASSERT_TRUE (host.idleUntil ([&] { return host.statusRequests() > asked; }));
    EXPECT_EQ (host.controlsWritten().size(), 1u);
    host.sendStatus (status);
    EXPECT_EQ (host.controlsWritten().back(), (PortWrite { lv2::portScale, 2.0f })) << describe (host.calls);
    EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 2); }));

    // The editor's own writes of what plays wait as well: the plug-in may
    // read some of them a block before the others.
    host.sendStatus (status);
    host.calls.clear();
    host.sendStatus (playing (3, 5, 1, -2));
    ASSERT_EQ (host.controlsWritten().size(), 4u) << describe (host.calls);
    host.sendStatus (playing (3, 2, 0, 0));
    host.sendStatus (playing (3, 5, 1, -2));
    EXPECT_EQ (host.controlsWritten().size(), 4u) << describe (host.calls);
    EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 5); }));
}

//==============================================================================
TEST_F (Lv2Ui, RemembersItsWidthThroughThePlugin)
{
    struct Case
    {
        const char* what;
        // A box the host gives before the first Status; 0 for none.
        int widthBefore;
        int remembered;
        // What the Status makes the editor ask the host for, the width it
        // then shows, and the widths it tells the plug-in.
        std::vector<std::pair<int, int>> asks;
        int shows;
        std::vector<int> told;
    };
    const Case cases[] {
        { "a remembered width", 0, 930, { { 930, 972 } }, 930, {} },
        { "one past the largest", 0, 5000, { { 1240, 1296 } }, 1240, { 1240 } },
        { "none remembered", 0, 0, {}, 620, { 620 } },
        { "none, after the host resized it", 775, 0, {}, 775, { 775 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeUiHost host (descriptor(), {});
        ASSERT_TRUE (host.isOpen());
        setPorts (host, 0.0f, 1.0f, 0.0f, 0.0f);
        if (c.widthBefore > 0)
            host.resizeEditor (c.widthBefore, (c.widthBefore * 648 + 310) / 620);
        host.idleFor (50);
        EXPECT_TRUE (host.widthsWritten().empty()) << "nothing told before the Status";

        const auto asked = host.sizeRequests.size();
        StatusFields status;
        status.editorWidth = c.remembered;
        host.sendStatus (status);
        const Placement placement { (float) c.shows / 620.0f };
        EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 1, placement); }));
        EXPECT_EQ (std::vector (host.sizeRequests.begin() + (long) asked, host.sizeRequests.end()), c.asks);
        EXPECT_EQ (host.widthsWritten(), c.told);

        // Every later layout is told.
        host.resizeEditor (700, 732);
        EXPECT_TRUE (
            host.idleUntil ([&] { return ! host.widthsWritten().empty() && host.widthsWritten().back() == 700; }));
    }
}

TEST_F (Lv2Ui, FitsWhateverBoxTheHostResizesItTo)
{
    FakeUiHost host (descriptor(), {});
    ASSERT_TRUE (host.isOpen());
    setPorts (host, 0.0f, 2.0f, 0.0f, 0.0f);
    host.sendStatus (playing (0, 2, 0, 0));
    ASSERT_TRUE (host.idleUntil ([&] { return showsScale (host, 2); }));

    struct Case
    {
        int width, height;
        Placement content;
    };
    // The content keeps its shape, centred: a box of another shape leaves a
    // margin at its sides or above and below.
    const Case cases[] {
        { 930, 972, { 1.5f, 0, 0 } },
        { 1000, 600, { 600.0f / 648.0f, 213, 0 } },
        { 620, 800, { 1.0f, 0, 76 } },
        { 400, 419, { 400.0f / 620.0f, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
        host.resizeEditor (c.width, c.height);
        EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 2, c.content); }));
        // The corners are the window's, not the parent's black.
        for (const auto& [x, y] :
             { std::pair { 1, 1 }, { c.width - 2, 1 }, { 1, c.height - 2 }, { c.width - 2, c.height - 2 } })
            EXPECT_EQ (host.pixel (x, y), background) << x << ", " << y;
        // A click lands where the scaled button is.
        const auto major = scaleButton (0);
        const auto before = host.controlsWritten().size();
        host.click (c.content.x + (int) std::lround ((float) (major.x + 10) * c.content.scale),
                    c.content.y + (int) std::lround ((float) (major.y + 5) * c.content.scale));
        ASSERT_TRUE (host.idleUntil ([&] { return host.controlsWritten().size() > before; }));
        EXPECT_EQ (host.controlsWritten().back(), (PortWrite { lv2::portScale, 0.0f }));
        // Major shows before Dorian comes back.
        EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, 0, c.content); }));
        host.setControl (lv2::portScale, 2.0f);
    }
}

TEST_F (Lv2Ui, TheKeyboardReachesTheWindowAfterAClick)
{
    FakeUiHost host (descriptor(), {});
    ASSERT_TRUE (host.isOpen());
    setPorts (host, 0.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE (host.idleUntil ([&] { return showsScale (host, 1); }));

    host.click (header.x, header.y);
    host.idleFor (300);
    host.calls.clear();
    screen::typeKey (screen::tabKey);
    host.idleFor (100);
    screen::typeKey (screen::rightKey);
    ASSERT_TRUE (host.idleUntil ([&] { return host.calls.size() >= 3; })) << describe (host.calls);
    host.idleFor (100);
    EXPECT_EQ (host.controlsWritten(), (std::vector<PortWrite> { { lv2::portScale, 2.0f } })) << describe (host.calls);
    EXPECT_EQ (describe (host.calls), "touch(4,on) write(4,2) touch(4,off) ");
}

//==============================================================================
TEST_F (Lv2Ui, TwoEditorsAtOnceKeepToTheirOwnHosts)
{
    std::optional<FakeUiHost> firstHost;
    auto& first = firstHost.emplace (descriptor(), Options {});
    Options right;
    right.x = 700;
    FakeUiHost second (descriptor(), right);
    ASSERT_TRUE (first.isOpen());
    ASSERT_TRUE (second.isOpen());
    setPorts (first, 0.0f, 1.0f, 0.0f, 0.0f);
    setPorts (second, 0.0f, 2.0f, 0.0f, 0.0f);
    const auto both = [&]
    {
        first.idle();
        second.idle();
        return showsScale (first, 1) && showsScale (second, 2);
    };
    ASSERT_TRUE (first.idleUntil (both));
    first.calls.clear();
    second.calls.clear();

    first.click (scaleButton (3).x + 10, scaleButton (3).y + 5);
    ASSERT_TRUE (first.idleUntil (
        [&]
        {
            second.idle();
            return ! first.controlsWritten().empty();
        }));
    EXPECT_EQ (first.controlsWritten().back(), (PortWrite { lv2::portScale, 3.0f }));
    EXPECT_TRUE (second.calls.empty()) << describe (second.calls);

    // The first goes; the second goes on working.
    firstHost.reset();
    second.setControl (lv2::portScale, 4.0f);
    EXPECT_TRUE (second.idleUntil ([&] { return showsScale (second, 4); }));
    auto& again = firstHost.emplace (descriptor(), Options {});
    setPorts (again, 0.0f, 5.0f, 0.0f, 0.0f);
    EXPECT_TRUE (again.idleUntil (
        [&]
        {
            second.idle();
            return showsScale (again, 5) && showsScale (second, 4);
        }));
}

TEST_F (Lv2Ui, OpensAndClosesAgainAndAgain)
{
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        // Every other round loads the library again, as suil does for each editor.
        std::unique_ptr<UiLibrary> ownLibrary;
        const LV2UI_Descriptor* ui = &descriptor();
        if (round % 2 == 1)
        {
            ownLibrary = std::make_unique<UiLibrary> (TONVALE_LV2_UI_BINARY);
            ui = ownLibrary->find (lv2::uiUri);
            ASSERT_NE (ui, nullptr) << ownLibrary->error();
        }
        FakeUiHost host (*ui, {});
        ASSERT_TRUE (host.isOpen());
        // Some close before they ever painted.
        if (round % 3 == 2)
            continue;
        setPorts (host, 0.0f, (float) (round % 14), 0.0f, 0.0f);
        auto status = playing (0, round % 14, 0, 0);
        status.editorWidth = 700;
        status.heldKeys = { 48 };
        host.sendStatus (status);
        EXPECT_TRUE (host.idleUntil ([&] { return showsScale (host, round % 14, { 700.0f / 620.0f }); }));
    }
}

} // namespace
