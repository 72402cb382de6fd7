// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A saved state's settings tree without the framework: an element's type, its
// properties in order and its children, as a juce::ValueTree holds them when
// the framework's tree builder has read the same text, and written back on
// one line as juce::XmlElement writes it. Text between elements is not kept,
// as the framework's tree does not keep it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonvale::state
{

struct StateProperty
{
    std::string name;
    // A binary property is written as "base64:" and its name; its text is
    // then the bytes in JUCE's base64 (see Base64.h).
    bool binary = false;
    std::string text;
};

class StateElement
{
public:
    explicit StateElement (std::string elementType);

    // The tree a state's text holds, read as StateReader.h says; nothing when
    // it must be ignored. A "base64:" attribute becomes a binary property,
    // whose text is written as JUCE writes the bytes it decodes to.
    static std::optional<StateElement> read (std::string_view text, std::string_view rootType);

    const std::string& getType() const noexcept { return type; }

    const StateProperty* findProperty (std::string_view name) const noexcept;
    // Replaces the property of that name where it stands, or appends it.
    void setProperty (std::string_view name, std::string text);

    std::vector<StateElement>& getChildren() noexcept { return children; }
    const std::vector<StateElement>& getChildren() const noexcept { return children; }

    // The element on one line, as juce::XmlElement writes a tree's XML.
    void writeTo (std::string& out) const;

    bool operator== (const StateElement& other) const;
    bool operator!= (const StateElement& other) const { return ! (*this == other); }

private:
    friend class StateTreeBuilder;

    std::string type;
    std::vector<StateProperty> properties;
    std::vector<StateElement> children;
};

} // namespace tonvale::state
