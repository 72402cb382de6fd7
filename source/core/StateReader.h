// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The reading of a saved state's text, shared by the JUCE plug-in, which
// builds a juce::ValueTree from it, and the LV2 plug-in, which builds its own
// small tree: the same refusals and bounds for both, with expat, a parser
// made for hostile input.

#include <cstddef>
#include <string_view>

namespace tonvale::state
{

// How deep elements may nest in a text that is read. Our own states nest two
// levels; the rest is room for foreign children, which are kept. The
// framework's tree builder and writer each recurse once per level, at about
// 350 bytes a level when optimised (a 64 KB stack overflows near 180 levels)
// and two to three kilobytes under the address sanitizer, so sixteen levels
// cost well under a quarter of a 64 KB stack even there.
constexpr int maxNesting = 16;

// How many elements and attributes a text may hold in all. The framework
// pools every type and property name for good as a juce::Identifier, with a
// sorted insertion into its global pool, so loading grows with the square of
// their number: 300,000 took 26 s. Our own states hold fourteen; 4096 load in
// milliseconds.
constexpr int maxNames = 4096;

// An attribute named so, whose value holds a dot, is a binary property of the
// name that follows, in JUCE's base64 (see Base64.h).
constexpr std::string_view base64Prefix = "base64:";

bool isDecodedAsBase64 (std::string_view name, std::string_view value) noexcept;

// The C library's atoi, without its undefined overflow: the digits wrap.
int readAsAtoi (std::string_view text) noexcept;

// Receives the elements of a text as they are read. Expat hands a start tag
// over only once it has checked the whole tag, so a tree can be built as the
// tags come; a text refused later is dropped with it.
class ElementHandler
{
public:
    virtual ~ElementHandler() = default;

    // The root comes first. The attributes are name and value in turn, as
    // expat gives them: UTF-8, references resolved, white space normalised.
    virtual void startElement (const char* name, const char* const* attributes, std::size_t numAttributes) = 0;
    virtual void endElement() = 0;
};

// Reads the text into the handler; false when it must be ignored: text that
// is not well-formed XML (invalid or overlong UTF-8 included), a document
// type, a processing instruction once the root has begun, too deep or too
// many names, a "base64:" attribute that would not decode safely or would
// name a property twice, a "value" whose exponent the framework's number
// reader cannot add up, or a root whose tag is not the expected type in any
// case. Text between elements is ignored.
bool readElements (std::string_view text, std::string_view rootType, ElementHandler& handler);

} // namespace tonvale::state
