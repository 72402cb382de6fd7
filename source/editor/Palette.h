// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's ten colours, all opaque. Only the editor draws with them.
namespace Theme
{
static const juce::Colour background { 0xFF0A0A0A };
static const juce::Colour surface { 0xFF111111 };
static const juce::Colour line { 0xFF262626 };
static const juce::Colour lineStrong { 0xFF4D4D4D };
static const juce::Colour text { 0xFFF5F5F5 };
static const juce::Colour textSoft { 0xFFCFCFCF };
static const juce::Colour muted { 0xFFA3A3A3 };
static const juce::Colour dim { 0xFF5C5C5C };
static const juce::Colour fog { 0xFF4C5C66 };
static const juce::Colour fogLight { 0xFFA3B4BE };
} // namespace Theme
