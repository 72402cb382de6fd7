// SPDX-License-Identifier: GPL-3.0-or-later

#include "SavedBlob.h"

#include <algorithm>

namespace tonvale::state
{
namespace
{

// Wraps text in a framed block of bytes and unwraps it again without copying: the reader checks
// size, magic and length in turn, then returns a view into the caller's bytes, which must outlive
// it.
constexpr std::uint8_t magic[] { 'V', 'C', '2', '!' };

} // namespace

std::vector<std::uint8_t> frameText (std::string_view text)
{
    const auto length = static_cast<std::uint32_t> (text.size());
    std::vector<std::uint8_t> blob (std::begin (magic), std::end (magic));
    // Lowest byte first, whatever the machine's byte order: a length of 300 becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back (static_cast<std::uint8_t> (length >> shift));
    blob.insert (blob.end(), text.begin(), text.end());
    blob.push_back (0);
    return blob;
}

std::optional<std::string_view> textOfBlob (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size < 9)
        return std::nullopt;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (! std::equal (std::begin (magic), std::end (magic), bytes))
        return std::nullopt;

    std::uint32_t field = 0;
    for (int i = 0; i < 4; ++i)
        field |= static_cast<std::uint32_t> (bytes[4 + i]) << (8 * i);
    // Signed, so a field with its top bit set turns negative and is refused.
    const auto length = static_cast<std::int32_t> (field);
    if (length <= 0)
        return std::nullopt;

    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    const auto available = std::min (static_cast<std::size_t> (length), size - 8);
    // Without a zero byte, find returns the end, which leaves textLength equal to available.
    const auto textLength = static_cast<std::size_t> (std::find (text, text + available, '\0') - text);
    if (textLength == 0)
        return std::nullopt;
    return std::string_view (text, textLength);
}

} // namespace tonvale::state
