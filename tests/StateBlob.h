// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A saved-state blob as the processor writes it: "VC2!", the text's length,
// the text and a zero byte.

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace tonvale::test
{

// The length field can be given, for blobs that lie about it.
inline juce::MemoryBlock stateBlobHolding (const void* text, size_t size, std::optional<juce::uint32> lengthField = {})
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (lengthField.value_or (static_cast<juce::uint32> (size))));
    out.write (text, size);
    out.writeByte (0);
    out.flush();
    return blob;
}

inline juce::MemoryBlock stateBlobHolding (const std::string& text, std::optional<juce::uint32> lengthField = {})
{
    return stateBlobHolding (text.data(), text.size(), lengthField);
}

} // namespace tonvale::test
