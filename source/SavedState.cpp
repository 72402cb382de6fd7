#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tonvale::state
{
namespace
{

// "VC2!" read as a little-endian integer, as the framework writes it.
constexpr juce::uint32 magic = 0x21324356;

using Text = juce::String::CharPointerType;

// Walks the text the way the framework's XML reader does, step for step, but
// keeps a count of open elements where the reader recurses. It learns, with
// no recursion and before anything is built, how deep the reader would go and
// how many names it would pool, and it stops at the first thing that makes
// the text unsafe or too costly for the reader.
class ReaderWalk
{
public:
    explicit ReaderWalk (const juce::String& document)
        : input (document.getCharPointer())
    {
    }

    // False when the text nests too deep, holds too many names, or holds
    // something the reader cannot read safely.
    bool isSafe()
    {
        skipWhiteSpace();
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto end = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
            if (end.isEmpty())
                return true; // the reader stops before any element
            input = end + 2;
            skipWhiteSpace();
        }

        // A document type's entities could expand into elements that no walk
        // over the text sees, and our states never have one.
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return false;

        if (readElementHead() == Head::opened)
            enterChildren();

        bool resumeText = false;
        while (! frames.empty() && safe)
        {
            if (frames.back().isEntity)
            {
                // The reader takes elements from an entity's text until none
                // is left, then goes on with the text that held the entity.
                const auto head = readElementHead();
                if (head == Head::opened)
                    enterChildren();
                if (head != Head::none)
                    continue;

                input = frames.back().resumeAt;
                outOfData = frames.back().resumeOutOfData;
                frames.pop_back();
                resumeText = true;
                continue;
            }

            const auto step = resumeText ? readText() : readChild();
            resumeText = false;
            if (step == Step::opened)
                enterChildren();
            else if (step == Step::entity)
                frames.push_back (std::move (pendingEntity));
            else if (step == Step::end)
            {
                frames.pop_back();
                --openElements;
            }
        }
        return safe;
    }

private:
    enum class Head
    {
        none,   // no element: the reader stops reading its caller's children
        closed, // an element without children
        opened, // an element whose children follow
    };

    enum class Step
    {
        next,
        opened,
        entity,
        end,
    };

    // An element whose children are being read, or an entity's text that is
    // being read as elements.
    struct Frame
    {
        bool isEntity = false;
        juce::String text;
        Text resumeAt { nullptr };
        bool resumeOutOfData = false;
    };

    void enterChildren()
    {
        frames.push_back ({});
        ++openElements;
    }

    // One turn of the reader's loop over an element's children.
    Step readChild()
    {
        const auto beforeWhiteSpace = input;
        skipWhiteSpace();

        if (outOfData)
            return Step::end;

        if (*input != '<')
        {
            input = beforeWhiteSpace;
            return readText();
        }

        if (input[1] == '/')
        {
            const auto close = input.indexOf ((juce::juce_wchar) '>');
            if (close >= 0)
                input += close + 1;
            return Step::end;
        }

        if (input[1] == '!'
            && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
        {
            for (input += 9;; ++input)
            {
                if (*input == 0)
                {
                    outOfData = true;
                    break;
                }
                if (*input == ']' && input[1] == ']' && input[2] == '>')
                {
                    input += 3;
                    break;
                }
            }
            return Step::next;
        }

        switch (readElementHead())
        {
            case Head::none:
                return Step::end;
            case Head::opened:
                return Step::opened;
            case Head::closed:
                break;
        }
        return Step::next;
    }

    // Text up to the next tag. An entity whose text starts with '<' is read
    // as elements before the text goes on.
    Step readText()
    {
        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] != '!' || input[2] != '-' || input[3] != '-')
                    return Step::next;

                input += 4;
                const auto close = input.indexOf (juce::CharPointer_ASCII ("-->"));
                if (close < 0)
                {
                    outOfData = true;
                    return Step::end;
                }
                input += close + 3;
            }
            else if (c == 0)
            {
                outOfData = true;
                return Step::end;
            }
            else if (c == '&')
            {
                auto entity = readEntity (false);
                if (! safe)
                    return Step::end;

                if (entity.startsWithChar ('<') && entity[1] != 0)
                {
                    pendingEntity = { true, std::move (entity), input, outOfData };
                    input = pendingEntity.text.getCharPointer();
                    outOfData = false;
                    return Step::entity;
                }
            }
            else
            {
                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;
            }
        }
    }

    // An element's start tag, as far as the reader takes it.
    Head readElementHead()
    {
        skipWhiteSpace();
        if (outOfData || *input != '<')
            return Head::none;

        ++input;
        auto end = endOfName (input);
        if (end == input)
        {
            skipWhiteSpace();
            end = endOfName (input);
            if (end == input)
                return Head::none;
        }

        if (openElements + 1 > maxNesting)
            safe = false;
        countName();
        input = end;

        for (;;)
        {
            skipWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Head::closed;
            }

            if (c == '>')
            {
                ++input;
                return Head::opened;
            }

            if (! isNameCharacter (c))
                return Head::closed;

            input = endOfName (input);
            skipWhiteSpace();
            if (readNextChar() != '=')
                return Head::closed;

            skipWhiteSpace();
            if (*input != '"' && *input != '\'')
                return Head::closed;

            countName();
            skipQuotedText();
        }
    }

    void skipQuotedText()
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();
            if (c == quote)
                return;
            --input;

            if (c == '&')
            {
                readEntity (true);
                continue;
            }

            for (;; ++input)
            {
                if (*input == quote)
                {
                    ++input;
                    return;
                }
                if (*input == '&')
                    break;
                if (*input == 0)
                {
                    outOfData = true;
                    break;
                }
            }
        }
    }

    // Moves past an entity as the reader does, and returns the text the
    // reader puts in its place when it is neither predefined nor numeric:
    // its own name.
    juce::String readEntity (bool inAttribute)
    {
        ++input;

        for (const auto* predefined : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = static_cast<int> (std::strlen (predefined));
            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (predefined), length) == 0)
            {
                input += length;
                return {};
            }
        }

        if (*input == '#')
        {
            ++input;
            if (*input == 'x' || *input == 'X')
            {
                ++input;
                for (int digits = 0; *input != ';'; ++input)
                {
                    // The reader steps past whatever ends the digits, and
                    // past the end of the text when that is what ends them.
                    if (*input == 0)
                    {
                        safe = false;
                        return {};
                    }
                    if (juce::CharacterFunctions::getHexDigitValue (*input) < 0 || ++digits > 8)
                        break;
                }
                ++input;
            }
            else if (*input >= '0' && *input <= '9')
            {
                for (int digits = 0; *input != ';'; ++input)
                {
                    if (*input == 0)
                        return {};
                    if (++digits > 12)
                        break;
                }
                ++input;
            }
            return {};
        }

        const auto semicolon = input.indexOf ((juce::juce_wchar) ';');
        if (semicolon < 0)
        {
            // In text the reader would search the rest of the text again for
            // every ampersand that follows, minutes for a megabyte of them,
            // and then fail.
            outOfData = true;
            if (! inAttribute)
                safe = false;
            return {};
        }

        juce::String name (input, static_cast<size_t> (semicolon));
        input += semicolon + 1;
        return name;
    }

    void countName()
    {
        if (++names > maxNames)
            safe = false;
    }

    // White space, comments and processing instructions, as the reader skips them.
    void skipWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*input != '<')
                return;

            const bool comment = input[1] == '!' && input[2] == '-' && input[3] == '-';
            if (! comment && input[1] != '?')
                return;

            const char* close = comment ? "-->" : "?>";
            input += comment ? 4 : 2;
            const auto at = input.indexOf (juce::CharPointer_ASCII (close));
            if (at < 0)
            {
                outOfData = true;
                return;
            }
            input += at + static_cast<int> (std::strlen (close));
        }
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    static bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';
        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    static Text endOfName (Text p) noexcept
    {
        while (isNameCharacter (*p))
            ++p;
        return p;
    }

    Text input;
    bool outOfData = false;
    bool safe = true;
    int openElements = 0;
    int names = 0;
    std::vector<Frame> frames;
    Frame pendingEntity;

    JUCE_DECLARE_NON_COPYABLE (ReaderWalk)
};

// Well-formed XML names an attribute once per element. The framework's
// reader keeps a repeated one and its writer does not, so a state saved from
// such a tree would restore other settings than it held.
bool repeatsAnAttribute (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));
    names.sort (false);
    for (int i = 1; i < names.size(); ++i)
        if (names[i] == names[i - 1])
            return true;

    for (const auto* child : element.getChildIterator())
        if (repeatsAnAttribute (*child))
            return true;
    return false;
}

// The framework's reader loops for ever on a processing instruction followed
// by text inside an element. The states this plug-in writes hold none past
// the XML declaration.
bool hasInstructionInsideRoot (const juce::String& text)
{
    for (int i = text.indexOfChar ('<'); i >= 0; i = text.indexOfChar (i + 1, '<'))
        if (text[i + 1] != '?' && text[i + 1] != '!')
            return text.indexOf (i, "<?") >= 0;
    return false;
}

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

    // The framework's UTF-8 decoding reads past the end of text that is not
    // valid UTF-8, and a project file can hold any bytes at all.
    if (textLength == 0 || ! juce::CharPointer_UTF8::isValidString (text, textLength))
        return std::nullopt;

    const auto document = juce::String::fromUTF8 (text, textLength);
    if (hasInstructionInsideRoot (document) || ! ReaderWalk (document).isSafe())
        return std::nullopt;

    const auto xml = juce::parseXML (document);
    if (xml == nullptr || repeatsAnAttribute (*xml) || ! xml->getTagName().equalsIgnoreCase (rootType.toString()))
        return std::nullopt;

    Restored restored;
    if (xml->hasAttribute ("editorWidth"))
        restored.editorWidth = xml->getStringAttribute ("editorWidth").getIntValue();
    restored.tree = juce::ValueTree::fromXml (*xml);
    return restored;
}

} // namespace tonvale::state
