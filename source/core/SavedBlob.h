// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The frame of the block of bytes a host keeps for each instance, as JUCE's
// AudioProcessor::copyXmlToBinary writes it: the magic "VC2!", the text's
// length as a little-endian 32-bit integer, the text and a zero byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tonvale::state
{

std::vector<std::uint8_t> frameText (std::string_view text);

// The text a blob carries, or nothing when it must be ignored: fewer than
// nine bytes, a wrong magic, a length of 0 or less, or no text. A length
// beyond the data is cut to what is there, and a zero byte ends the text.
std::optional<std::string_view> textOfBlob (const void* data, std::size_t size) noexcept;

} // namespace tonvale::state
