// SPDX-License-Identifier: GPL-3.0-or-later

#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace tonvale::state
{
namespace
{

// "VC2!" read as a little-endian integer, as the framework writes it.
constexpr juce::uint32 magic = 0x21324356;

constexpr std::string_view base64Prefix = "base64:";

// The C library's atoi, without its undefined overflow: the digits wrap.
int readAsAtoi (std::string_view text)
{
    const auto isSpace = [] (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };

    size_t i = 0;
    while (i < text.size() && isSpace (text[i]))
        ++i;

    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;

    juce::uint32 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<juce::uint32> (text[i] - '0');

    return static_cast<int> (negative ? 0u - value : value);
}

// Whether the framework's tree builder can decode a "base64:" value safely.
// It sizes the block by the number before the dot, read as the framework
// reads integers: a negative one makes it allocate nearly all memory, a huge
// one gigabytes. The framework's own writer puts the byte count there, which
// is always less than the characters that follow.
bool hasSafeBase64Size (const juce::String& value)
{
    auto p = value.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    juce::uint32 size = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        size = size * 10 + static_cast<juce::uint32> (*p - '0');

    if (size == 0)
        return true;
    return ! negative && size <= static_cast<juce::uint32> (value.getNumBytesAsUTF8());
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

// Whether the framework's number reader, which the parameters read their
// "value" with, reads the text without overflowing: it adds up an exponent's
// digits in an int, so more than nine of them, past leading zeros, overflow.
bool hasReadableExponent (std::string_view text)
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

// The names our states hold come back in every read, and the framework's
// pool finds a name by a locked binary search through every name the
// process has pooled: for a small state, that costs more than building the
// tree. So the short names met last stay at hand, by their bytes.
class NameCache
{
public:
    NameCache() = default;

    const juce::Identifier& find (std::string_view name)
    {
        if (name.size() > Entry::capacity)
            return pooled (longName, name);

        auto& entry = entries[slotFor (name)];
        if (entry.view() == name)
            return entry.identifier;

        std::memcpy (entry.text.data(), name.data(), name.size());
        entry.length = name.size();
        return pooled (entry, name);
    }

private:
    struct Entry
    {
        static constexpr size_t capacity = 24;
        std::string_view view() const { return { text.data(), length }; }

        std::array<char, capacity> text {};
        size_t length = 0;
        juce::Identifier identifier;
    };

    static const juce::Identifier& pooled (Entry& entry, std::string_view name)
    {
        entry.identifier = { juce::String::CharPointerType (name.data()),
                             juce::String::CharPointerType (name.data() + name.size()) };
        return entry.identifier;
    }

    // FNV-1a over the bytes.
    static size_t slotFor (std::string_view name)
    {
        std::uint32_t hash = 2166136261u;
        for (const auto c : name)
            hash = (hash ^ static_cast<unsigned char> (c)) * 16777619u;
        return hash % numEntries;
    }

    static constexpr size_t numEntries = 64;
    std::array<Entry, numEntries> entries;
    Entry longName;

    JUCE_DECLARE_NON_COPYABLE (NameCache)
};

// Reads the text with expat, which takes raw bytes and refuses anything that
// is not well-formed, overlong UTF-8 forms included. Expat hands a start tag
// over only once it has checked the whole tag, so the tree is built as the
// tags come; a text refused later is dropped with it. The names such a text
// pooled are bounded as an accepted one's are. The handlers also refuse what
// our states never hold and would cost too much to keep.
class Reader
{
public:
    Reader (const juce::Identifier& expectedRootType, NameCache& nameCache)
        : rootType (expectedRootType)
        , names (nameCache)
    {
    }

    std::optional<Restored> parse (const char* text, int length)
    {
        // The document's own encoding declaration is overridden: a state is UTF-8.
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> owner {
            XML_ParserCreate ("UTF-8"), &XML_ParserFree
        };
        parser = owner.get();
        if (parser == nullptr)
            return std::nullopt;

        XML_SetHashSalt (parser, hashSalt());
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &Reader::startElement, &Reader::endElement);
        XML_SetProcessingInstructionHandler (parser, &Reader::processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, &Reader::startDoctype);

        const auto status = XML_Parse (parser, text, length, XML_TRUE);
        parser = nullptr;
        if (status != XML_STATUS_OK || refused || ! restored.tree.isValid())
            return std::nullopt;
        return std::move (restored);
    }

private:
    // As the framework's tree builder reads an attribute.
    void setProperty (juce::ValueTree& tree, std::string_view name, const char* value)
    {
        juce::String text { juce::CharPointer_UTF8 (value) };
        if (isDecodedAsBase64 (name, value))
        {
            juce::MemoryBlock block;
            block.fromBase64Encoding (text);
            tree.setProperty (names.find (name.substr (base64Prefix.size())), juce::var (std::move (block)), nullptr);
            return;
        }
        tree.setProperty (names.find (name), juce::var (std::move (text)), nullptr);
    }

    static bool isDecodedAsBase64 (std::string_view name, std::string_view value)
    {
        return name.substr (0, base64Prefix.size()) == base64Prefix && value.find ('.') != std::string_view::npos;
    }

    // The property an attribute becomes, once the prefix is taken off.
    static std::string_view propertyName (std::string_view name, std::string_view value)
    {
        return isDecodedAsBase64 (name, value) ? name.substr (base64Prefix.size()) : name;
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    // Expat refuses an attribute named twice. The prefix can still make two
    // of them name one property, which a tree holds only once, and a
    // property needs a name. A value must be one the parameters can read.
    static bool namesPropertiesOnce (const XML_Char** pairs, size_t count)
    {
        bool anyDecoded = false;
        for (size_t i = 0; i < count; ++i)
        {
            const std::string_view name (pairs[2 * i]), value (pairs[2 * i + 1]);
            if (name == "value" && ! hasReadableExponent (value))
                return false;
            if (isDecodedAsBase64 (name, value))
            {
                anyDecoded = true;
                if (name.size() == base64Prefix.size()
                    || ! hasSafeBase64Size (juce::String::fromUTF8 (value.data(), static_cast<int> (value.size()))))
                    return false;
            }
        }
        if (! anyDecoded)
            return true;

        std::unordered_set<std::string_view> properties;
        for (size_t i = 0; i < count; ++i)
            if (! properties.insert (propertyName (pairs[2 * i], pairs[2 * i + 1])).second)
                return false;
        return true;
    }

    void onStartElement (const XML_Char* name, const XML_Char** pairs)
    {
        if (refused)
            return;

        if (depth + 1 > maxNesting)
            return refuse();

        // Expat stops at a second root, which is not well-formed.
        const bool isRoot = ! restored.tree.isValid();
        if (isRoot && juce::CharPointer_UTF8 (name).compareIgnoreCase (rootType.getCharPointer()) != 0)
            return refuse();

        size_t count = 0;
        while (pairs[2 * count] != nullptr)
            ++count;
        namesRead += 1 + count;
        if (namesRead > static_cast<size_t> (maxNames) || ! namesPropertiesOnce (pairs, count))
            return refuse();

        juce::ValueTree tree { names.find (name) };
        for (size_t i = 0; i < count; ++i)
            setProperty (tree, pairs[2 * i], pairs[2 * i + 1]);

        if (isRoot)
        {
            restored.tree = tree;
            for (size_t i = 0; i < count; ++i)
            {
                if (std::string_view (pairs[2 * i]) == "editorWidth")
                {
                    restored.editorWidth = readAsAtoi (pairs[2 * i + 1]);
                    break;
                }
            }
        }
        else
        {
            open[static_cast<size_t> (depth - 1)]->appendChild (tree, nullptr);
        }
        open[static_cast<size_t> (depth++)] = std::move (tree);
    }

    // Expat may still end an empty element after a refusal in its start.
    void onEndElement()
    {
        if (! refused)
            open[static_cast<size_t> (--depth)].reset();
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
        if (reader->restored.tree.isValid())
            reader->refuse();
    }

    // A document type could declare entities, and our states have none.
    static void XMLCALL startDoctype (void* reader, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*> (reader)->refuse();
    }

    const juce::Identifier& rootType;
    NameCache& names;
    XML_Parser parser = nullptr;
    Restored restored;
    std::array<std::optional<juce::ValueTree>, maxNesting> open;
    int depth = 0;
    size_t namesRead = 0;
    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE (Reader)
};

} // namespace

void write (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

std::optional<Restored> read (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (data == nullptr || sizeInBytes < 9)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return std::nullopt;

    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return std::nullopt;

    // A length beyond the data is cut to what is there; a zero byte ends the text.
    const auto* text = bytes + 8;
    const auto available = static_cast<size_t> (juce::jmin (length, sizeInBytes - 8));
    const auto textLength = static_cast<int> (std::find (text, text + available, '\0') - text);
    if (textLength == 0)
        return std::nullopt;

    // One read at a time uses the kept names; a read on another thread
    // meanwhile does without, rather than wait.
    static NameCache sharedNames;
    static std::mutex sharedNamesLock;
    const std::unique_lock lock (sharedNamesLock, std::try_to_lock);
    std::optional<NameCache> ownNames;
    Reader reader (rootType, lock.owns_lock() ? sharedNames : ownNames.emplace());
    return reader.parse (text, textLength);
}

} // namespace tonvale::state
