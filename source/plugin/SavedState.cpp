// SPDX-License-Identifier: GPL-3.0-or-later

#include "SavedState.h"

#include "SavedBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

namespace tonvale::state
{
namespace
{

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

// Builds the framework's tree as the shared reader hands over the elements,
// each property as the framework's tree builder makes it.
class TreeBuilder final : public ElementHandler
{
public:
    explicit TreeBuilder (NameCache& nameCache)
        : names (nameCache)
    {
    }

    void startElement (const char* name, const char* const* attributes, std::size_t numAttributes) override
    {
        juce::ValueTree tree { names.find (name) };
        for (std::size_t i = 0; i < numAttributes; ++i)
            setProperty (tree, attributes[2 * i], attributes[2 * i + 1]);

        if (depth == 0)
        {
            restored.tree = tree;
            for (std::size_t i = 0; i < numAttributes; ++i)
            {
                if (std::string_view (attributes[2 * i]) == "editorWidth")
                {
                    restored.editorWidth = readAsAtoi (attributes[2 * i + 1]);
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

    void endElement() override { open[static_cast<size_t> (--depth)].reset(); }

    Restored restored;

private:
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

    NameCache& names;
    std::array<std::optional<juce::ValueTree>, maxNesting> open;
    int depth = 0;

    JUCE_DECLARE_NON_COPYABLE (TreeBuilder)
};

} // namespace

void write (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

std::optional<Restored> read (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    const auto text = textOfBlob (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)));
    if (! text.has_value())
        return std::nullopt;

    // One read at a time uses the kept names; a read on another thread
    // meanwhile does without, rather than wait.
    static NameCache sharedNames;
    static std::mutex sharedNamesLock;
    const std::unique_lock lock (sharedNamesLock, std::try_to_lock);
    std::optional<NameCache> ownNames;
    TreeBuilder builder (lock.owns_lock() ? sharedNames : ownNames.emplace());
    if (! readElements (*text, rootType.toString().toRawUTF8(), builder) || ! builder.restored.tree.isValid())
        return std::nullopt;
    return std::move (builder.restored);
}

} // namespace tonvale::state
