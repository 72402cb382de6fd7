// SPDX-License-Identifier: GPL-3.0-or-later
// JUCE includes <jpeglib.h> inside a namespace of its own and uses the
// `boolean` it expects there. Under MinGW, windows.h has already declared
// ::boolean, so libjpeg-turbo's Windows config leaves its own typedef out and
// the namespace has none. This gives it the type the library was built with.
#pragma GCC system_header // like the library's own headers: no warnings from here
typedef unsigned char boolean;
#include_next <jpeglib.h>
