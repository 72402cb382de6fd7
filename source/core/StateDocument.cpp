// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateDocument.h"

#include "SavedBlob.h"
#include "StateReader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace tonvale::state
{
namespace
{

constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

#if defined(__cpp_lib_to_chars)
// The power of ten of a number's first significant digit, as the number
// reader's buffer writes it: digits, a point and an exponent.
long magnitudeOf (std::string_view number) noexcept
{
    const auto e = number.find ('e');
    long exponent = 0;
    if (e != std::string_view::npos)
    {
        std::from_chars (number.data() + e + 1, number.data() + number.size(), exponent);
        number = number.substr (0, e);
    }

    const auto point = std::min (number.find ('.'), number.size());
    const auto first = number.find_first_of ("123456789");
    if (first == std::string_view::npos)
        return LONG_MIN;
    return exponent + (first < point ? static_cast<long> (point - first) - 1 : -static_cast<long> (first - point));
}
#endif

// The framework's number reader (CharacterFunctions::readDoubleValue): white
// space, a sign, "nan" or "inf" in any case, then at most eighteen
// significant digits around one point and an exponent, handed to the C
// library's reader in the "C" locale, which std::from_chars is.
double readNumber (std::string_view text) noexcept
{
    constexpr int maxSignificantDigits = 18;
    std::size_t i = 0;
    const auto at = [&text] (std::size_t index) { return index < text.size() ? text[index] : '\0'; };
    const auto isDigit = [&at] (std::size_t index) { return at (index) >= '0' && at (index) <= '9'; };
    const auto lower = [&at] (std::size_t index)
    {
        const char c = at (index);
        return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
    };

    while (at (i) == ' ' || (at (i) >= '\t' && at (i) <= '\r'))
        ++i;

    char buffer[32] {};
    std::size_t length = 0;
    bool negative = false;
    if (at (i) == '-')
    {
        negative = true;
        buffer[length++] = '-';
        ++i;
    }
    else if (at (i) == '+')
    {
        ++i;
    }

    if (lower (i) == 'n')
        return lower (i + 1) == 'a' && lower (i + 2) == 'n' ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    if (lower (i) == 'i')
    {
        if (lower (i + 1) == 'n' && lower (i + 2) == 'f')
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return 0.0;
    }

    int numSigFigs = 0, extraExponent = 0;
    bool decimalPointFound = false, leadingZeros = false;
    for (;; ++i)
    {
        if (isDigit (i))
        {
            const char digit = at (i);
            if (numSigFigs >= maxSignificantDigits)
            {
                if (! decimalPointFound)
                    ++extraExponent;
                continue;
            }
            if (! decimalPointFound && numSigFigs == 0 && digit == '0')
            {
                leadingZeros = true;
                continue;
            }
            buffer[length++] = digit;
            ++numSigFigs;
        }
        else if (! decimalPointFound && at (i) == '.')
        {
            buffer[length++] = '.';
            decimalPointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && numSigFigs == 0)
        return 0.0;

    // Three digits, as the framework writes them, whatever the exponent.
    const auto writeExponent = [&buffer, &length] (int exponent)
    {
        for (int divisor = 100; divisor > 1; divisor /= 10)
        {
            const int digit = exponent / divisor;
            buffer[length++] = static_cast<char> ('0' + digit);
            exponent -= digit * divisor;
        }
        buffer[length++] = static_cast<char> ('0' + exponent);
    };

    if (lower (i) == 'e')
    {
        buffer[length++] = 'e';
        ++i;
        bool positive = true;
        if (at (i) == '-' || at (i) == '+')
            positive = at (i++) == '+';

        // No more than nine digits past leading zeros: the reader refuses longer ones.
        int exponent = 0;
        for (; isDigit (i); ++i)
            if (at (i) != '0' || exponent != 0)
                exponent = exponent * 10 + (at (i) - '0');

        exponent = extraExponent + (positive ? exponent : -exponent);
        if (exponent < 0)
        {
            if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
                return negative ? -0.0 : 0.0;
            buffer[length++] = '-';
            exponent = -exponent;
        }
        else if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
        {
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        writeExponent (exponent);
    }
    else if (extraExponent > 0)
    {
        buffer[length++] = 'e';
        writeExponent (extraExponent);
    }

#if defined(__cpp_lib_to_chars)
    // Where the C library's reader overflows to infinity or underflows to
    // zero, std::from_chars leaves the value alone; the magnitude decides.
    double value = 0.0;
    if (std::from_chars (buffer, buffer + length, value).ec != std::errc::result_out_of_range)
        return value;
    return magnitudeOf ({ buffer, length }) > 0
               ? (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity())
               : (negative ? -0.0 : 0.0);
#else
    // A standard library without std::from_chars for doubles (MinGW's, for
    // the Windows build, which has no LV2 plug-in): the C library's reader,
    // whose decimal point follows the locale.
    return std::strtod (buffer, nullptr);
#endif
}

// The framework's roundToInt: the double's low word after adding 1.5 * 2^52,
// which rounds half to even and turns not-a-number into 0.
int roundLikeTheFramework (float value) noexcept
{
    const double shifted = static_cast<double> (value) + 6755399441055744.0;
    std::uint64_t bits = 0;
    std::memcpy (&bits, &shifted, sizeof (bits));
    return static_cast<int> (static_cast<std::uint32_t> (bits));
}

// A property's value as the framework's var gives it as a float: a binary
// one as 0.
float floatOf (const StateProperty& property) noexcept
{
    return property.binary ? 0.0f : static_cast<float> (readNumber (property.text));
}

// A whole number as the framework writes a float parameter's value.
std::string valueText (int value) { return std::to_string (value) + ".0"; }

// The settings in the order of their identifiers, as the framework's
// parameter table keeps them.
std::array<Setting, numSettings> settingsById()
{
    auto order = allSettings;
    std::sort (order.begin(),
               order.end(),
               [] (Setting a, Setting b) { return std::strcmp (infoFor (a).id, infoFor (b).id) < 0; });
    return order;
}

// Whether a child's "id" names the setting, as the framework ties each
// parameter to a child, whatever its type.
bool names (const StateElement& child, Setting setting) noexcept
{
    const auto* id = child.findProperty ("id");
    return id != nullptr && ! id->binary && id->text == infoFor (setting).id;
}

// The last direct child that names the setting.
StateElement* childFor (StateElement& root, Setting setting) noexcept
{
    StateElement* found = nullptr;
    for (auto& child : root.getChildren())
        if (names (child, setting))
            found = &child;
    return found;
}

// The setting's value in a child as the framework reads it: a missing value
// is the default, a binary one 0.
int valueIn (const StateElement& child, Setting setting) noexcept
{
    const auto* property = child.findProperty ("value");
    if (property == nullptr)
        return infoFor (setting).defaultValue;
    return property->binary ? 0 : valueFromStateText (setting, property->text);
}

StateElement paramElement (Setting setting, int value)
{
    StateElement param ("PARAM");
    param.setProperty ("id", infoFor (setting).id);
    param.setProperty ("value", valueText (value));
    return param;
}

// The framework writes a parameter's value into its child once the parameter
// has changed: replacing a value it would not read as the new one, or giving
// a child without one its value.
void writeValue (StateElement& child, int value)
{
    const auto* property = child.findProperty ("value");
    if (property == nullptr || floatOf (*property) != static_cast<float> (value))
        child.setProperty ("value", valueText (value));
}

std::size_t indexOf (Setting setting) noexcept { return static_cast<std::size_t> (setting); }

} // namespace

int valueFromStateText (Setting setting, std::string_view text) noexcept
{
    const auto& info = infoFor (setting);
    const float value = static_cast<float> (readNumber (text));
    if (std::isnan (value))
        return 0;
    // An on/off parameter snaps to its step of 1 by adding a half, in float,
    // and rounding down: 0.5 is on, and so is the float just below it, whose
    // sum with a half rounds up to 1.
    if (info.toggle)
        return std::floor (value + 0.5f) >= 1.0f ? 1 : 0;
    return roundLikeTheFramework (std::clamp (value, float (info.minimum), float (info.maximum)));
}

StateDocument::StateDocument()
    : tree ("Tonvale")
{
    for (const auto setting : settingsById())
        tree.getChildren().push_back (paramElement (setting, infoFor (setting).defaultValue));
    for (const auto setting : allSettings)
        writtenValues[indexOf (setting)] = infoFor (setting).defaultValue;
}

std::optional<StateDocument::Restored>
StateDocument::restore (const void* data, std::size_t size, const Settings& current)
{
    const auto text = textOfBlob (data, size);
    if (! text.has_value())
        return std::nullopt;

    auto restoredTree = StateElement::read (*text, tree.getType());
    if (! restoredTree.has_value())
        return std::nullopt;

    Restored restored { current, std::nullopt };
    if (const auto* width = restoredTree->findProperty ("editorWidth"); width != nullptr && ! width->binary)
        restored.editorWidth = readAsAtoi (width->text);

    const bool namesScale = childFor (*restoredTree, Setting::scale) != nullptr;
    for (const auto setting : settingsById())
        if (childFor (*restoredTree, setting) == nullptr)
            restoredTree->getChildren().push_back (
                paramElement (setting, valueWhenUnnamed (setting, current, namesScale)));

    // The framework reads the children in order, each that names a setting
    // setting it in turn; the last one is the setting's child from then on.
    // A setting that any of them moves, or that moved since the last write,
    // has its value written into that child.
    for (const auto setting : allSettings)
    {
        auto& last = writtenValues[indexOf (setting)];
        int value = valueOf (current, setting);
        bool moved = value != last;
        StateElement* child = nullptr;
        for (auto& candidate : restoredTree->getChildren())
        {
            if (! names (candidate, setting))
                continue;
            child = &candidate;
            const int next = valueIn (candidate, setting);
            moved = moved || next != value;
            value = next;
        }

        restored.settings = withValue (restored.settings, setting, value);
        if (moved && child != nullptr)
            writeValue (*child, value);
        last = value;
    }

    tree = std::move (*restoredTree);
    return restored;
}

std::vector<std::uint8_t> StateDocument::write (const Settings& settings, int editorWidth)
{
    for (const auto setting : allSettings)
    {
        const int value = valueOf (settings, setting);
        auto& last = writtenValues[indexOf (setting)];
        if (value == last)
            continue;
        if (auto* child = childFor (tree, setting))
            writeValue (*child, value);
        last = value;
    }

    // The width goes into the copy that is written, not into the tree kept.
    auto written = tree;
    written.setProperty ("editorWidth", std::to_string (editorWidth));

    std::string text = declaration;
    written.writeTo (text);
    return frameText (text);
}

} // namespace tonvale::state
