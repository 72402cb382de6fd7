#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <expat.h>

#include <algorithm>
#include <memory>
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

// One element as expat reported it. Everything stays in expat's UTF-8 until
// the whole text has been accepted, so that a refused blob pools no names and
// makes no juce::String.
struct Element
{
    std::string type;
    std::vector<std::pair<std::string, std::string>> attributes;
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
        // The document's own encoding declaration is overridden: a state is UTF-8.
        const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> owner (XML_ParserCreate ("UTF-8"),
                                                                                   &XML_ParserFree);
        parser = owner.get();
        if (parser == nullptr)
            return false;

        // Expat salts its hash tables with system randomness by itself; a
        // salt of our own would only make them easier to flood.
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &Reader::startElement, &Reader::endElement);
        XML_SetProcessingInstructionHandler (parser, &Reader::processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, &Reader::startDoctype);

        const auto status = XML_Parse (parser, text, length, XML_TRUE);
        parser = nullptr;
        return status == XML_STATUS_OK && ! refused && ! elements.empty();
    }

    Restored build() const
    {
        Restored restored;
        std::vector<juce::ValueTree> trees;
        trees.reserve (elements.size());

        for (const auto& element : elements)
        {
            juce::ValueTree tree { juce::Identifier (
                juce::String::fromUTF8 (element.type.data(), static_cast<int> (element.type.size()))) };
            for (const auto& [rawName, rawValue] : element.attributes)
                setProperty (tree, rawName, rawValue);

            if (element.parent >= 0)
                trees[static_cast<size_t> (element.parent)].appendChild (tree, nullptr);
            trees.push_back (std::move (tree));
        }

        for (const auto& [name, value] : elements.front().attributes)
        {
            if (name == "editorWidth")
            {
                restored.editorWidth = readAsAtoi (value);
                break;
            }
        }

        restored.tree = trees.front();
        return restored;
    }

private:
    static juce::String toString (const std::string& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    }

    // As the framework's tree builder reads an attribute.
    static void setProperty (juce::ValueTree& tree, const std::string& rawName, const std::string& rawValue)
    {
        const auto value = toString (rawValue);
        if (isDecodedAsBase64 (rawName, rawValue))
        {
            juce::MemoryBlock block;
            block.fromBase64Encoding (value);
            tree.setProperty (toString (rawName.substr (base64Prefix.size())), juce::var (std::move (block)), nullptr);
            return;
        }
        tree.setProperty (toString (rawName), value, nullptr);
    }

    static bool isDecodedAsBase64 (std::string_view name, std::string_view value)
    {
        return name.substr (0, base64Prefix.size()) == base64Prefix && value.find ('.') != std::string_view::npos;
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    bool countNames (size_t count)
    {
        names += count;
        return names <= static_cast<size_t> (maxNames);
    }

    void onStartElement (const XML_Char* name, const XML_Char** attributes)
    {
        if (refused)
            return;

        if (static_cast<int> (open.size()) + 1 > maxNesting)
            return refuse();

        // Expat stops at a second root, which is not well-formed.
        if (elements.empty() && ! juce::String::fromUTF8 (name).equalsIgnoreCase (rootType.toString()))
            return refuse();

        size_t count = 0;
        while (attributes[2 * count] != nullptr)
            ++count;
        if (! countNames (1 + count))
            return refuse();

        Element element;
        element.type = name;
        element.parent = open.empty() ? -1 : open.back();
        element.attributes.reserve (count);

        // Expat refuses an attribute named twice. The prefix can still make
        // two of them name one property, which a tree holds only once, and
        // a property needs a name.
        std::unordered_set<std::string_view> properties;
        for (size_t i = 0; i < count; ++i)
        {
            std::string_view attributeName (attributes[2 * i]);
            std::string_view value (attributes[2 * i + 1]);
            if (isDecodedAsBase64 (attributeName, value))
            {
                attributeName.remove_prefix (base64Prefix.size());
                if (! hasSafeBase64Size (juce::String::fromUTF8 (value.data(), static_cast<int> (value.size()))))
                    return refuse();
            }
            if (attributeName.empty() || ! properties.insert (attributeName).second)
                return refuse();

            element.attributes.emplace_back (attributes[2 * i], attributes[2 * i + 1]);
        }

        open.push_back (static_cast<int> (elements.size()));
        elements.push_back (std::move (element));
    }

    // Expat may still end an empty element after a refusal in its start.
    void onEndElement()
    {
        if (! refused)
            open.pop_back();
    }

    static void XMLCALL startElement (void* reader, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Reader*> (reader)->onStartElement (name, attributes);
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
    std::vector<Element> elements;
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
