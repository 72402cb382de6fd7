// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateReader.h"

#include <expat.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <type_traits>
#include <unordered_set>

namespace tonvale::state
{
namespace
{

bool isAsciiSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the framework's tree builder can decode a "base64:" value safely.
// It sizes the block by the number before the dot, read as the framework
// reads integers: a negative one makes it allocate nearly all memory, a huge
// one gigabytes. The framework's own writer puts the byte count there, which
// is always less than the characters that follow. It skips white space by the
// letters of the process's locale, so a character beyond ASCII before the dot
// could hide the number from a reading by ASCII: such a value is refused.
bool hasSafeBase64Size (std::string_view value) noexcept
{
    const auto dot = value.find ('.');
    for (const auto c : value.substr (0, dot))
        if (static_cast<unsigned char> (c) >= 0x80)
            return false;

    std::size_t i = 0;
    while (i < value.size() && isAsciiSpace (value[i]))
        ++i;

    const bool negative = i < value.size() && value[i] == '-';
    if (negative)
        ++i;

    std::uint32_t size = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        size = size * 10 + static_cast<std::uint32_t> (value[i] - '0');

    if (size == 0)
        return true;
    return ! negative && size <= value.size();
}

// Whether the framework's number reader, which the parameters read their
// "value" with, reads the text without overflowing: it adds up an exponent's
// digits in an int, so more than nine of them, past leading zeros, overflow.
bool hasReadableExponent (std::string_view text) noexcept
{
    for (auto e = text.find_first_of ("eE"); e != std::string_view::npos; e = text.find_first_of ("eE", e + 1))
    {
        auto digits = e + 1;
        if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
            ++digits;
        while (digits < text.size() && text[digits] == '0')
            ++digits;
        auto end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end - digits > 9)
            return false;
    }
    return true;
}

// Expat would ask the system for a new hash salt for every parser; one
// random salt for the process keeps its tables as hard to flood.
unsigned long hashSalt()
{
    static const unsigned long salt = []
    {
        std::random_device device;
        return static_cast<unsigned long> ((static_cast<std::uint64_t> (device()) << 32) ^ device());
    }();
    return salt;
}

// The root type is ASCII, and no letter beyond ASCII lowers to one of its
// letters, so comparing ASCII letters in any case finds what the framework's
// comparison in any case finds.
bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };
        if (lower (a[i]) != lower (b[i]))
            return false;
    }
    return true;
}

// The property an attribute becomes, once the prefix is taken off.
std::string_view propertyName (std::string_view name, std::string_view value) noexcept
{
    return isDecodedAsBase64 (name, value) ? name.substr (base64Prefix.size()) : name;
}

// Expat refuses an attribute named twice. The prefix can still make two of
// them name one property, which a tree holds only once, and a property needs
// a name. A value must be one the parameters can read.
bool namesPropertiesOnce (const XML_Char** pairs, std::size_t count)
{
    bool anyDecoded = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::string_view name (pairs[2 * i]), value (pairs[2 * i + 1]);
        if (name == "value" && ! hasReadableExponent (value))
            return false;
        if (isDecodedAsBase64 (name, value))
        {
            anyDecoded = true;
            if (name.size() == base64Prefix.size() || ! hasSafeBase64Size (value))
                return false;
        }
    }
    if (! anyDecoded)
        return true;

    std::unordered_set<std::string_view> properties;
    for (std::size_t i = 0; i < count; ++i)
        if (! properties.insert (propertyName (pairs[2 * i], pairs[2 * i + 1])).second)
            return false;
    return true;
}

// The handlers refuse what our states never hold and would cost too much to
// keep. The names a refused text pooled in a handler's tree are bounded as an
// accepted one's are.
class Reader
{
public:
    Reader (std::string_view expectedRootType, ElementHandler& elementHandler)
        : rootType (expectedRootType)
        , handler (elementHandler)
    {
    }

    bool parse (std::string_view text)
    {
        if (text.size() > static_cast<std::size_t> (INT_MAX))
            return false;

        // The document's own encoding declaration is overridden: a state is UTF-8.
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> owner {
            XML_ParserCreate ("UTF-8"), &XML_ParserFree
        };
        parser = owner.get();
        if (parser == nullptr)
            return false;

        XML_SetHashSalt (parser, hashSalt());
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &Reader::startElement, &Reader::endElement);
        XML_SetProcessingInstructionHandler (parser, &Reader::processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, &Reader::startDoctype);

        const auto status = XML_Parse (parser, text.data(), static_cast<int> (text.size()), XML_TRUE);
        parser = nullptr;
        return status == XML_STATUS_OK && ! refused && rootSeen;
    }

private:
    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void onStartElement (const XML_Char* name, const XML_Char** pairs)
    {
        if (refused)
            return;

        if (depth + 1 > maxNesting)
            return refuse();

        // Expat stops at a second root, which is not well-formed.
        if (! rootSeen && ! equalsIgnoringAsciiCase (name, rootType))
            return refuse();

        std::size_t count = 0;
        while (pairs[2 * count] != nullptr)
            ++count;
        namesRead += 1 + count;
        if (namesRead > static_cast<std::size_t> (maxNames) || ! namesPropertiesOnce (pairs, count))
            return refuse();

        rootSeen = true;
        ++depth;
        handler.startElement (name, pairs, count);
    }

    // Expat may still end an empty element after a refusal in its start.
    void onEndElement()
    {
        if (refused)
            return;
        --depth;
        handler.endElement();
    }

    static void XMLCALL startElement (void* reader, const XML_Char* name, const XML_Char** pairs)
    {
        static_cast<Reader*> (reader)->onStartElement (name, pairs);
    }

    static void XMLCALL endElement (void* reader, const XML_Char*) { static_cast<Reader*> (reader)->onEndElement(); }

    // Our states hold none after the XML declaration.
    static void XMLCALL processingInstruction (void* user, const XML_Char*, const XML_Char*)
    {
        auto* reader = static_cast<Reader*> (user);
        if (reader->rootSeen)
            reader->refuse();
    }

    // A document type could declare entities, and our states have none.
    static void XMLCALL startDoctype (void* reader, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*> (reader)->refuse();
    }

    std::string_view rootType;
    ElementHandler& handler;
    XML_Parser parser = nullptr;
    int depth = 0;
    std::size_t namesRead = 0;
    bool rootSeen = false;
    bool refused = false;
};

} // namespace

bool isDecodedAsBase64 (std::string_view name, std::string_view value) noexcept
{
    return name.substr (0, base64Prefix.size()) == base64Prefix && value.find ('.') != std::string_view::npos;
}

int readAsAtoi (std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && isAsciiSpace (text[i]))
        ++i;

    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;

    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint32_t> (text[i] - '0');

    return static_cast<int> (negative ? 0u - value : value);
}

bool readElements (std::string_view text, std::string_view rootType, ElementHandler& handler)
{
    Reader reader (rootType, handler);
    return reader.parse (text);
}

} // namespace tonvale::state
