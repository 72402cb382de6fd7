// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The base64 text of JUCE's MemoryBlock, which earlier versions stored in
// hosts' projects: the byte count in decimal, a dot, then six bits a
// character, least significant first, from the alphabet
// ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+". It is
// not RFC 4648 base64, so no general-purpose codec reads it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonvale::base64
{

std::string encode (const std::uint8_t* data, std::size_t size);

inline std::string encode (const std::vector<std::uint8_t>& bytes) { return encode (bytes.data(), bytes.size()); }

// The bytes as JUCE's decoder makes them: characters outside the alphabet's
// range are skipped, those inside it that are not in the alphabet count as
// zero, and bytes the characters do not reach are zero. A zero character ends
// the text. Nothing when there is no dot, or when the count before it, read as
// the framework reads integers, is negative or more than maxBytes: the
// framework would allocate whatever it says.
std::optional<std::vector<std::uint8_t>> decode (std::string_view text, std::size_t maxBytes);

// The most bytes the characters after the dot can carry: a count above it
// asks for zeros that no encoder writes.
std::size_t capacityOf (std::string_view text) noexcept;

} // namespace tonvale::base64
