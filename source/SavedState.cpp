#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tonvale::state
{
namespace
{

// "VC2!" read as a little-endian integer, as the framework writes it.
constexpr juce::uint32 magic = 0x21324356;

constexpr std::string_view base64Prefix = "base64:";

// The names and values of a text, as expat reported them, one after another
// in one buffer. Everything stays in expat's UTF-8 until the whole text has
// been accepted, so that a refused blob pools no names and makes no
// juce::String.
struct Span
{
    size_t start = 0, length = 0;
};

struct Attribute
{
    Span name, value;
};

struct Element
{
    Span type;
    size_t firstAttribute = 0, numAttributes = 0;
    int parent = -1;
};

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

// One parser kept for reuse: making one costs about as much as reading a
// whole state. A read on another thread meanwhile makes its own.
class ParserCache
{
public:
    ParserCache() = default;

    ~ParserCache()
    {
        if (cached != nullptr)
            XML_ParserFree (cached);
    }

    XML_Parser take()
    {
        if (auto* parser = takeCached())
        {
            if (XML_ParserReset (parser, "UTF-8") == XML_TRUE)
                return parser;
            XML_ParserFree (parser);
        }
        // The document's own encoding declaration is overridden: a state is UTF-8.
        return XML_ParserCreate ("UTF-8");
    }

    void giveBack (XML_Parser parser)
    {
        const std::scoped_lock lock (mutex);
        if (cached == nullptr)
            cached = parser;
        else
            XML_ParserFree (parser);
    }

private:
    XML_Parser takeCached()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (cached, nullptr);
    }

    std::mutex mutex;
    XML_Parser cached = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ParserCache)
};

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

// Reads the text with expat, which takes raw bytes and refuses anything that
// is not well-formed, overlong UTF-8 forms included. The handlers also refuse
// what our states never hold and would cost too much to keep.
class Reader
{
public:
    explicit Reader (const juce::Identifier& expectedRootType)
        : rootType (expectedRootType)
    {
    }

    bool parse (const char* text, int length)
    {
        static ParserCache cache;
        parser = cache.take();
        if (parser == nullptr)
            return false;

        // Names and values take no more bytes than the text that holds them,
        // and there are no more elements than '<' nor attributes than '=',
        // nor more of either than names.
        const auto atMostNames = [] (std::ptrdiff_t count)
        { return static_cast<size_t> (std::min<std::ptrdiff_t> (count, maxNames)); };
        buffer.reserve (static_cast<size_t> (std::min (length, 1 << 16)));
        elements.reserve (atMostNames (std::count (text, text + length, '<')));
        attributes.reserve (atMostNames (std::count (text, text + length, '=')));
        open.reserve (maxNesting);

        XML_SetHashSalt (parser, hashSalt());
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &Reader::startElement, &Reader::endElement);
        XML_SetProcessingInstructionHandler (parser, &Reader::processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, &Reader::startDoctype);

        const auto status = XML_Parse (parser, text, length, XML_TRUE);
        cache.giveBack (std::exchange (parser, nullptr));
        return status == XML_STATUS_OK && ! refused && ! elements.empty();
    }

    Restored build() const
    {
        Restored restored;
        std::vector<juce::ValueTree> trees;
        trees.reserve (elements.size());

        for (const auto& element : elements)
        {
            juce::ValueTree tree { identifier (element.type) };
            for (size_t i = 0; i < element.numAttributes; ++i)
                setProperty (tree, attributes[element.firstAttribute + i]);

            if (element.parent >= 0)
                trees[static_cast<size_t> (element.parent)].appendChild (tree, nullptr);
            trees.push_back (std::move (tree));
        }

        const auto& root = elements.front();
        for (size_t i = 0; i < root.numAttributes; ++i)
        {
            const auto& attribute = attributes[root.firstAttribute + i];
            if (view (attribute.name) == "editorWidth")
            {
                restored.editorWidth = readAsAtoi (view (attribute.value));
                break;
            }
        }

        restored.tree = trees.front();
        return restored;
    }

private:
    std::string_view view (Span span) const { return { buffer.data() + span.start, span.length }; }

    // Pooled straight from the text, as the framework's reader pools names.
    juce::Identifier identifier (Span span) const
    {
        const auto* start = buffer.data() + span.start;
        return { juce::String::CharPointerType (start), juce::String::CharPointerType (start + span.length) };
    }

    juce::String toString (Span span) const
    {
        return juce::String::fromUTF8 (buffer.data() + span.start, static_cast<int> (span.length));
    }

    Span keep (const char* text)
    {
        const Span span { buffer.size(), std::strlen (text) };
        buffer.append (text, span.length);
        return span;
    }

    // As the framework's tree builder reads an attribute.
    void setProperty (juce::ValueTree& tree, const Attribute& attribute) const
    {
        const auto name = view (attribute.name);
        const auto value = toString (attribute.value);
        if (isDecodedAsBase64 (name, view (attribute.value)))
        {
            juce::MemoryBlock block;
            block.fromBase64Encoding (value);
            tree.setProperty (identifier ({ attribute.name.start + base64Prefix.size(),
                                            attribute.name.length - base64Prefix.size() }),
                              juce::var (std::move (block)),
                              nullptr);
            return;
        }
        tree.setProperty (identifier (attribute.name), value, nullptr);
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

        if (static_cast<int> (open.size()) + 1 > maxNesting)
            return refuse();

        // Expat stops at a second root, which is not well-formed.
        if (elements.empty() && juce::CharPointer_UTF8 (name).compareIgnoreCase (rootType.getCharPointer()) != 0)
            return refuse();

        size_t count = 0;
        while (pairs[2 * count] != nullptr)
            ++count;
        names += 1 + count;
        if (names > static_cast<size_t> (maxNames) || ! namesPropertiesOnce (pairs, count))
            return refuse();

        Element element;
        element.type = keep (name);
        element.firstAttribute = attributes.size();
        element.numAttributes = count;
        element.parent = open.empty() ? -1 : open.back();
        for (size_t i = 0; i < count; ++i)
        {
            const auto attributeName = keep (pairs[2 * i]);
            attributes.push_back ({ attributeName, keep (pairs[2 * i + 1]) });
        }

        open.push_back (static_cast<int> (elements.size()));
        elements.push_back (element);
    }

    // Expat may still end an empty element after a refusal in its start.
    void onEndElement()
    {
        if (! refused)
            open.pop_back();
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
        if (! reader->elements.empty())
            reader->refuse();
    }

    // A document type could declare entities, and our states have none.
    static void XMLCALL startDoctype (void* reader, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*> (reader)->refuse();
    }

    const juce::Identifier& rootType;
    XML_Parser parser = nullptr;
    std::string buffer;
    std::vector<Element> elements;
    std::vector<Attribute> attributes;
    std::vector<int> open;
    size_t names = 0;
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

    Reader reader (rootType);
    if (! reader.parse (text, textLength))
        return std::nullopt;
    return reader.build();
}

} // namespace tonvale::state
