// SPDX-License-Identifier: GPL-3.0-or-later

#include "Base64.h"

#include <array>

namespace tonvale::base64
{
namespace
{

// Turns bytes into text and back: a decimal byte count, a dot, then six bits per character, lowest
// bits first. Both directions share this alphabet, where a character's position is its value, so
// '.' is 0 and '+' is 63. The decoder sizes its result by the count and not by the characters that
// follow, so the caller bounds it with maxBytes.
constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// Characters from '+' to 'z' decode; the rest are skipped.
constexpr char firstDecoded = '+';
constexpr char lastDecoded = 'z';

// Characters in the range but outside the alphabet, such as '-' or '/', keep the value 0 and still
// take up six bits.
constexpr std::array<std::uint8_t, lastDecoded - firstDecoded + 1> decodingTable = []
{
    std::array<std::uint8_t, lastDecoded - firstDecoded + 1> table {};
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<std::size_t> (alphabet[i] - firstDecoded)] = static_cast<std::uint8_t> (i);
    return table;
}();

std::string_view untilZero (std::string_view text) noexcept { return text.substr (0, text.find ('\0')); }

// JUCE's integer reader: white space, a minus sign, then digits, wrapping
// around; a plus sign is not read.
long long readCount (std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;

    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;

    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint32_t> (text[i] - '0');

    // The wrapped value is read as signed: "4294967295" gives -1, which decode refuses.
    return static_cast<std::int32_t> (negative ? 0u - value : value);
}

} // namespace

std::string encode (const std::uint8_t* data, std::size_t size)
{
    // Rounded up, so the last bits get a character too: the single byte 0xFF needs two and becomes
    // "1.+C".
    const auto numChars = (size * 8 + 5) / 6;
    auto text = std::to_string (size) + ".";
    text.reserve (text.size() + numChars);

    for (std::size_t i = 0; i < numChars; ++i)
    {
        // Six bits from bit 6 * i on, least significant first; past the end they are zero.
        const auto bit = i * 6;
        const auto byte = bit / 8;
        const auto shift = bit % 8;
        unsigned bits = static_cast<unsigned> (data[byte]) >> shift;
        // Past shift 2 the six bits run into the next byte, if there is one.
        if (shift > 2 && byte + 1 < size)
            bits |= static_cast<unsigned> (data[byte + 1]) << (8 - shift);
        text += alphabet[bits & 0x3F];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decode (std::string_view text, std::size_t maxBytes)
{
    text = untilZero (text);
    const auto dot = text.find ('.');
    if (dot == std::string_view::npos)
        return std::nullopt;

    const auto count = readCount (text.substr (0, dot));
    // Checked before the allocation, so a short text with a huge count cannot claim more than
    // maxBytes.
    if (count < 0 || static_cast<unsigned long long> (count) > maxBytes)
        return std::nullopt;

    std::vector<std::uint8_t> bytes (static_cast<std::size_t> (count), 0);
    const auto numBits = bytes.size() * 8;
    std::size_t bit = 0;
    for (const auto c : text.substr (dot + 1))
    {
        if (c < firstDecoded || c > lastDecoded)
            continue;
        // Surplus characters are ignored; too few leave the remaining bytes zero.
        if (bit >= numBits)
            break;

        // Written once each, in order: what lies above is still zero.
        const unsigned value = decodingTable[static_cast<std::size_t> (c - firstDecoded)];
        const auto byte = bit / 8;
        const auto shift = bit % 8;
        bytes[byte] = static_cast<std::uint8_t> (bytes[byte] | (value << shift));
        if (shift > 2 && byte + 1 < bytes.size())
            bytes[byte + 1] = static_cast<std::uint8_t> (value >> (8 - shift));
        bit += 6;
    }
    return bytes;
}

std::size_t capacityOf (std::string_view text) noexcept
{
    text = untilZero (text);
    const auto dot = text.find ('.');
    // Skipped characters count too, so this is an upper bound on the bytes the characters fill:
    // "1.+C" gives 2 * 6 / 8 = 1.
    return dot == std::string_view::npos ? 0 : (text.size() - dot - 1) * 6 / 8;
}

} // namespace tonvale::base64
