// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The block of bytes a host keeps in its project for each instance: the
// magic "VC2!", the text's length, the settings tree as one line of XML and a
// zero byte. Pure functions, so that any bytes a project file may hold can be
// tried on them without a processor.
namespace tonvale::state
{

// How deep elements may nest in a blob that is read. Our own states nest two
// levels; the rest is room for foreign children, which are kept. The
// framework's tree builder and writer each recurse once per level, at about
// 350 bytes a level when optimised (a 64 KB stack overflows near 180 levels)
// and two to three kilobytes under the address sanitizer, so sixteen levels
// cost well under a quarter of a 64 KB stack even there.
constexpr int maxNesting = 16;

// How many elements and attributes a blob may hold in all. Every type and
// property name is pooled for good as a juce::Identifier, with a sorted
// insertion into the framework's global pool, so loading grows with the
// square of their number: 300,000 took 26 s. Our own states hold fourteen;
// 4096 load in milliseconds.
constexpr int maxNames = 4096;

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
// a wrong magic, no text, text that is not well-formed XML (invalid or
// overlong UTF-8 included), a document type, a processing instruction once
// the root has begun, too deep or too many names, a "base64:" attribute that
// would not decode safely or would name a property twice, or a root whose tag
// is not the expected type in any case. Attributes become properties as the
// framework's tree builder makes them; text between elements is ignored.
std::optional<Restored> read (const void* data, int sizeInBytes, const juce::Identifier& rootType);

} // namespace tonvale::state
