// SPDX-License-Identifier: GPL-3.0-or-later

#include "X11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tonvale::test::screen
{
namespace
{
// Opened on first use and then shared by every function here; a failed open stays null and is not
// tried again.
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}
} // namespace

bool available() { return display() != nullptr; }

std::uint32_t pixelAt (int x, int y)
{
    auto* d = display();
    XImage* image = XGetImage (d, DefaultRootWindow (d), x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives 0, whose clear alpha no real pixel has, so it differs from black,
    // 0xFF000000.
    if (image == nullptr)
        return 0;
    const auto value = static_cast<std::uint32_t> (XGetPixel (image, 0, 0));
    XDestroyImage (image);
    return 0xFF000000u | (value & 0x00FFFFFFu);
}

void moveTo (int x, int y)
{
    XTestFakeMotionEvent (display(), -1, x, y, CurrentTime);
    // Xlib queues requests on the client's side; without the flush the move could wait there
    // unsent.
    XFlush (display());
}

void pressButton()
{
    XTestFakeButtonEvent (display(), 1, True, CurrentTime);
    XFlush (display());
}

void releaseButton()
{
    XTestFakeButtonEvent (display(), 1, False, CurrentTime);
    XFlush (display());
}

void typeKey (unsigned long keySym)
{
    // XTest takes key codes, which depend on the server's keyboard mapping, so the keysym is
    // looked up first.
    const auto code = XKeysymToKeycode (display(), static_cast<KeySym> (keySym));
    XTestFakeKeyEvent (display(), code, True, CurrentTime);
    XTestFakeKeyEvent (display(), code, False, CurrentTime);
    XFlush (display());
}
} // namespace tonvale::test::screen
