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
} // namespace tonvale::test::screen
