// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateElement.h"

#include "Base64.h"
#include "StateReader.h"

#include <cstdint>
#include <utility>

namespace tonvale::state
{

// Builds the tree as the tags come, each child appended to the element that
// is open.
class StateTreeBuilder final : public ElementHandler
{
public:
    // Called by the reader for each element it accepts. The element is filled with its properties
    // before it is linked into the tree, and attributes holds name and value in turn, so pair i
    // sits at 2 * i and 2 * i + 1.
    void startElement (const char* name, const char* const* attributes, std::size_t numAttributes) override
    {
        StateElement element { name };
        element.properties.reserve (numAttributes);
        for (std::size_t i = 0; i < numAttributes; ++i)
        {
            const std::string_view attributeName (attributes[2 * i]), value (attributes[2 * i + 1]);
            if (isDecodedAsBase64 (attributeName, value))
            {
                // The reader has checked that the count fits the value.
                const auto bytes = base64::decode (value, value.size());
                // The property keeps its name without the prefix, and the bytes are encoded afresh
                // so that its text has one form. A value that does not decode becomes the encoding
                // of no bytes.
                element.properties.push_back ({ std::string (attributeName.substr (base64Prefix.size())),
                                                true,
                                                base64::encode (bytes.value_or (std::vector<std::uint8_t> {})) });
            }
            else
            {
                element.properties.push_back ({ std::string (attributeName), false, std::string (value) });
            }
        }

        if (open.empty())
        {
            root = std::move (element);
            // This pointer leads into the optional's own storage, so root must not be moved or
            // assigned while elements are open; read() moves it out once parsing has ended.
            open.push_back (&*root);
        }
        else
        {
            auto& siblings = open.back()->children;
            siblings.push_back (std::move (element));
            open.push_back (&siblings.back());
        }
    }

    // The reader pairs each call with a start it passed on, so open is not empty here.
    void endElement() override { open.pop_back(); }

    std::optional<StateElement> root;

private:
    // The open elements, root first. A child is appended only to the element
    // open last, so no pointer here is moved by it.
    std::vector<StateElement*> open;
};

namespace
{

// The characters juce::XmlElement writes as they are; every other one is
// escaped, by name or by its code point.
bool isWrittenAsItIs (std::uint32_t c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    constexpr std::string_view others = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    // The range check must come before the cast: U+012E cut down to a char would be 0x2E, a full
    // stop, and would be written as one.
    return c < 0x80 && others.find (static_cast<char> (c)) != std::string_view::npos;
}

// The next code point of well-formed UTF-8, which expat guarantees.
std::uint32_t nextCodePoint (std::string_view text, std::size_t& i) noexcept
{
    const auto lead = static_cast<unsigned char> (text[i++]);
    if (lead < 0x80)
        return lead;

    // The lead byte tells how many bytes follow and how many of its own bits count. For E2 82 AC,
    // extra is 2 and the mask 0x0F, giving 0x2, then 0x82, then 0x20AC.
    const int extra = lead >= 0xF0 ? 3 : (lead >= 0xE0 ? 2 : 1);
    std::uint32_t c = lead & (0x3F >> extra);
    for (int n = 0; n < extra && i < text.size(); ++n)
        c = (c << 6) | (static_cast<unsigned char> (text[i++]) & 0x3F);
    return c;
}

void writeEscaped (std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = nextCodePoint (text, i);
        if (isWrittenAsItIs (c))
        {
            out += static_cast<char> (c);
            continue;
        }

        switch (c)
        {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '<':
                out += "&lt;";
                break;
            default:
                // The decimal code point, so U+20AC becomes &#8364;. A line feed becomes &#10;,
                // since an XML parser would turn a raw one in an attribute into a space.
                out += "&#" + std::to_string (c) + ";";
                break;
        }
    }
}

} // namespace

StateElement::StateElement (std::string elementType)
    : type (std::move (elementType))
{
}

std::optional<StateElement> StateElement::read (std::string_view text, std::string_view rootType)
{
    StateTreeBuilder builder;
    // A refusal can come after part of the tree was built; that part is dropped with the builder.
    if (! readElements (text, rootType, builder))
        return std::nullopt;
    return std::move (builder.root);
}

// The name must match in case too. The pointer is good only until the properties next change.
const StateProperty* StateElement::findProperty (std::string_view name) const noexcept
{
    for (const auto& property : properties)
        if (property.name == name)
            return &property;
    return nullptr;
}

void StateElement::setProperty (std::string_view name, std::string text)
{
    for (auto& property : properties)
    {
        if (property.name == name)
        {
            // New text is plain text even where the old was binary; with the flag left set,
            // writeTo would put the base64 prefix before the name.
            property.binary = false;
            property.text = std::move (text);
            return;
        }
    }
    properties.push_back ({ std::string (name), false, std::move (text) });
}

// Appends to out and calls itself for the children. Only property values are escaped, so the type
// and the property names must already be valid XML names.
void StateElement::writeTo (std::string& out) const
{
    out += '<';
    out += type;
    for (const auto& property : properties)
    {
        out += ' ';
        if (property.binary)
            out += base64Prefix;
        out += property.name;
        out += "=\"";
        writeEscaped (out, property.text);
        out += '"';
    }

    if (children.empty())
    {
        out += "/>";
        return;
    }

    out += '>';
    for (const auto& child : children)
        child.writeTo (out);
    out += "</";
    out += type;
    out += '>';
}

bool StateElement::operator== (const StateElement& other) const
{
    // Order counts for properties and children alike, and children compare recursively. The size
    // check also keeps the index into other.properties below in range.
    if (type != other.type || properties.size() != other.properties.size() || children != other.children)
        return false;
    for (std::size_t i = 0; i < properties.size(); ++i)
    {
        const auto &a = properties[i], &b = other.properties[i];
        if (a.name != b.name || a.binary != b.binary || a.text != b.text)
            return false;
    }
    return true;
}

} // namespace tonvale::state
