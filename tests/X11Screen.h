// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The real X display the tests run on: read pixels off the screen and move
// and press the pointer as a person would. Kept apart from JUCE's headers,
// with which X11's macros clash.

#include <cstdint>

namespace tonvale::test::screen
{
// False when there is no display to talk to.
bool available();
// The screen's pixel as 0xAARRGGBB, opaque.
std::uint32_t pixelAt (int x, int y);
void moveTo (int x, int y);
void pressButton();
void releaseButton();
// Presses and releases a key of the computer's keyboard, by its X keysym
// (XK_Tab, XK_Right), as the focused window receives it.
void typeKey (unsigned long keySym);
// The keysyms the tests type (X11/keysymdef.h, whose macros stay out of here).
constexpr unsigned long tabKey = 0xff09, rightKey = 0xff53;
} // namespace tonvale::test::screen
