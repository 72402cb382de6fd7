// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StateReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The block of bytes a host keeps in its project for each instance: the
// magic "VC2!", the text's length, the settings tree as one line of XML and a
// zero byte (SavedBlob.h). Pure functions, so that any bytes a project file
// may hold can be tried on them without a processor. The text is read by the
// reader the LV2 plug-in shares (StateReader.h), with its bounds.
namespace tonvale::state
{

// What a blob that is not ignored restores.
struct Restored
{
    juce::ValueTree tree;
    // The root's "editorWidth" read as atoi reads it; none when it has none.
    std::optional<int> editorWidth;
};

// Replaces the whole of the destination with the blob for the tree.
void write (const juce::ValueTree& tree, juce::MemoryBlock& destination);

// The tree a blob holds, or nothing when the blob must be ignored: too short,
// a wrong magic, no text, or text the shared reader refuses (StateReader.h).
// Attributes become properties as the framework's tree builder makes them;
// text between elements is ignored.
std::optional<Restored> read (const void* data, int sizeInBytes, const juce::Identifier& rootType);

} // namespace tonvale::state
