// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the LV2 bundle's manifest.ttl, tonvale.ttl and presets.ttl at build
// time, from the names the plug-in itself is built from: the ports, URIs and
// sizes of Lv2Protocol.h, the settings' names, ranges and values of
// Parameters.h and MusicModel.h, and the library of ScaleLibrary.h, whose
// scales are the presets. So the turtle can never describe another plug-in
// than the binary beside it.
//
// usage: TonvaleLv2Turtle BUNDLE_DIRECTORY DSP_BINARY [--ui UI_BINARY]
// With --ui, the manifest also describes the editor, an X11 UI in UI_BINARY.

#include "Lv2Protocol.h"
#include "Parameters.h"
#include "ScaleLibrary.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Builds each of the three Turtle documents as one string in memory and only then writes it to its
// file. Main checks the arguments and calls manifest, pluginTurtle and presetsTurtle in turn, each
// of which starts with these prefixes so that its file can be parsed alone. The port helpers write
// only the inside of a port's brackets; pluginTurtle writes the brackets and the separators
// between ports. The manifest and the presets document both take a preset's address from
// presetUri, so an entry in one names the same subject as the full description in the other.
constexpr const char* prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
                                 "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Makes a quoted Turtle string. Quotes and backslashes get a backslash in front, so a"b becomes
// "a\"b" and cannot end the string early. Line breaks are not escaped, so the text must be a
// single line.
std::string literal (const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The text goes between the angle brackets unescaped, so it must already be valid there. A bare
// file name is a relative reference, which a reader resolves against the Turtle file's own place;
// that is how the manifest points to binaries beside it.
std::string iri (const std::string& text) { return "<" + text + ">"; }

// The version's minor and micro parts, as LV2 counts them: the URI carries
// the major version.
std::string versionNumber (int part)
{
    // With "1.4.2" the dots are at 1 and 3: part 1 takes one character from position 2, "4", and
    // any other part takes all that follows the second dot, "2". Two dots are needed, and since
    // the result is written without quotes, both parts must be plain numbers.
    const std::string version = TONVALE_VERSION;
    const auto firstDot = version.find ('.');
    const auto secondDot = version.find ('.', firstDot + 1);
    return part == 1 ? version.substr (firstDot + 1, secondDot - firstDot - 1) : version.substr (secondDot + 1);
}

// Fills in one event port, between brackets the caller writes. Every statement but the last ends
// in a semicolon; the name comes last and has none, so anything added belongs before it.
void atomPort (std::ostream& out,
               tonvale::lv2::Port index,
               bool input,
               const char* symbol,
               const char* name,
               const char* supports,
               bool control,
               bool sized)
{
    out << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , atom:AtomPort ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n";
    // A null here leaves the statement out, as for "notify", which declares no supported event
    // types.
    if (supports != nullptr)
        out << "\t\tatom:supports " << supports << " ;\n";
    // The designation marks the port for the plug-in's control messages, one for each direction:
    // pluginTurtle sets it on "in" and "notify" but not on "out".
    if (control)
        out << "\t\tlv2:designation lv2:control ;\n";
    if (sized)
        out << "\t\trsz:minimumSize " << tonvale::lv2::midiPortMinimumBytes << " ;\n";
    out << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << literal (symbol) << " ;\n"
        << "\t\tlv2:name " << literal (name) << "\n";
}

// A port's values, each named as the setting names it.
void enumeration (std::ostream& out, tonvale::Setting setting, int minimum, int maximum)
{
    // This ends the port's description without a semicolon, so callers must write all their other
    // statements first.
    out << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
        << "\t\tlv2:scalePoint ";
    // Both ends are included, so a range of 0 to 2 gives three points. The comma goes before each
    // point but the first, which keeps the list valid even when there is a single value.
    for (int value = minimum; value <= maximum; ++value)
        out << (value == minimum ? "" : " , ") << "[\n"
            << "\t\t\trdfs:label " << literal (tonvale::valueText (setting, value)) << " ;\n"
            << "\t\t\trdf:value " << value << "\n"
            << "\t\t]";
    out << "\n";
}

// A setting as a control port in plain units: a choice with every value
// named, or a toggle.
void settingPort (std::ostream& out, tonvale::Setting setting)
{
    // The port number comes from portOf and the rest from the setting's info. The symbol is the
    // setting's id, which presetsTurtle also writes, so a preset's values find their ports by it.
    const auto& info = tonvale::infoFor (setting);
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << tonvale::lv2::portOf (setting) << " ;\n"
        << "\t\tlv2:symbol " << literal (info.id) << " ;\n"
        << "\t\tlv2:name " << literal (info.name) << " ;\n"
        << "\t\tlv2:default " << info.defaultValue << " ;\n"
        << "\t\tlv2:minimum " << info.minimum << " ;\n"
        << "\t\tlv2:maximum " << info.maximum << " ;\n";
    // A toggle needs no named values: its properties close the description here, in the place
    // where enumeration would close it for a choice.
    if (info.toggle)
    {
        out << "\t\tlv2:portProperty lv2:toggled , lv2:integer\n";
        return;
    }
    enumeration (out, setting, info.minimum, info.maximum);
}

// An output of what plays, named as the input it reports names its values.
void playingPort (std::ostream& out, std::uint32_t index)
{
    // The index is a port number, not a place in the table: 23 reads entry 0 and 28 reads entry 5.
    // Anything outside portPlayingRoot to portPlayingSet would read outside the table.
    const auto& port = tonvale::lv2::playingPorts[index - tonvale::lv2::portPlayingRoot];
    out << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << literal (port.symbol) << " ;\n"
        << "\t\tlv2:name " << literal (port.name) << " ;\n"
        << "\t\tlv2:minimum " << port.minimum << " ;\n"
        << "\t\tlv2:maximum " << port.maximum << " ;\n";
    // In the order of the first three output ports, since the port's distance from portPlayingRoot
    // picks the entry: port 24 gives 1, the scale.
    const tonvale::Setting named[] { tonvale::Setting::root, tonvale::Setting::scale, tonvale::Setting::layout };
    // This must be tested before the range check below, which port 27 would also pass and so lose
    // its toggle property.
    if (index == tonvale::lv2::portPlayingCustom)
    {
        out << "\t\tlv2:portProperty lv2:toggled , lv2:integer\n";
        return;
    }
    // The octave and the custom notes remain here, as plain integers. The return also keeps the
    // index into the three named settings from going past its end. Naming the notes' values would
    // take 4096 points.
    if (index > tonvale::lv2::portPlayingLayout)
    {
        out << "\t\tlv2:portProperty lv2:integer\n";
        return;
    }
    enumeration (out, named[index - tonvale::lv2::portPlayingRoot], port.minimum, port.maximum);
}

// A preset's URI: the plug-in's, then the scale's name in lower case with
// dashes for what is not a letter or digit.
std::string presetUri (const tonvale::LibraryScale& scale)
{
    std::string slug;
    // A run of other characters gives one dash, and none at the start: "Blues (Minor) 2" would
    // become "blues-minor-2". Two scales whose names differ only in case or punctuation would
    // share an address, so the library's names must differ in more than that.
    for (const char* c = scale.name; *c != '\0'; ++c)
    {
        // The ranges are compared by hand, so the result does not depend on the locale, and bytes
        // outside ASCII count as separators.
        const bool word = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
        const bool capital = *c >= 'A' && *c <= 'Z';
        if (word || capital)
            slug += capital ? static_cast<char> (*c - 'A' + 'a') : *c;
        else if (! slug.empty() && slug.back() != '-')
            slug += '-';
    }
    return std::string (tonvale::lv2::pluginUri) + "#preset-" + slug;
}

// Each library scale as a preset: the custom scale on, holding its notes;
// the root, the keys and the octave stay as they are.
std::string presetsTurtle()
{
    std::ostringstream out;
    out << prefixes;
    for (const auto& entry : tonvale::scaleLibrary)
    {
        const auto set = tonvale::pitchSetOf (tonvale::libraryScale (entry));
        // The other settings keep their defaults here, but the loop below never writes them out.
        tonvale::Settings settings;
        settings.custom = true;
        settings.customSet = set;

        out << iri (presetUri (entry)) << "\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo " << iri (tonvale::lv2::pluginUri) << " ;\n"
            << "\trdfs:label " << literal (entry.name) << " ;\n"
            << "\tlv2:port ";
        bool first = true;
        for (const auto setting : tonvale::allSettings)
        {
            // Leaving a port out of the preset is what keeps its present value when the preset is
            // loaded.
            if (! tonvale::isCustomScaleSetting (setting))
                continue;
            // The ".0" makes each value a decimal number in Turtle, so 1 is written as 1.0. The
            // comma depends on the first port written, not the first setting visited, because
            // skipped settings come before it.
            out << (first ? "" : " , ") << "[\n"
                << "\t\tlv2:symbol " << literal (tonvale::infoFor (setting).id) << " ;\n"
                << "\t\tpset:value " << tonvale::valueOf (settings, setting) << ".0\n"
                << "\t]";
            first = false;
        }
        out << " .\n\n";
    }
    return out.str();
}

// Writes two subjects, the project and then the plug-in, which refers to the project by the same
// address. The port list is opened once; after that each port is preceded by the text that closes
// the one before it, and the last line closes the final port and the whole statement.
std::string pluginTurtle()
{
    const std::string uri = iri (tonvale::lv2::pluginUri);
    const std::string project = iri (std::string (tonvale::lv2::pluginUri) + "#project");
    std::ostringstream out;
    out << prefixes << project << "\n"
        << "\ta doap:Project ;\n"
        << "\tdoap:name \"Tonvale\" ;\n"
        << "\tdoap:homepage " << iri (TONVALE_COMPANY_WEBSITE) << " ;\n"
        << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "\tdoap:maintainer [\n"
        << "\t\ta foaf:Person ;\n"
        << "\t\tfoaf:name " << literal (TONVALE_COMPANY_NAME) << " ;\n"
        << "\t\tfoaf:homepage " << iri (TONVALE_COMPANY_WEBSITE) << " ;\n"
        << "\t\tfoaf:mbox " << iri (std::string ("mailto:") + TONVALE_COMPANY_EMAIL) << "\n"
        << "\t] ;\n"
        << "\tdoap:release [\n"
        << "\t\ta doap:Version ;\n"
        << "\t\tdoap:revision " << literal (TONVALE_VERSION) << "\n"
        << "\t] .\n\n"
        << uri << "\n"
        << "\ta lv2:Plugin , lv2:MIDIPlugin ;\n"
        << "\tdoap:name \"Tonvale\" ;\n"
        << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "\tlv2:project " << project << " ;\n"
        << "\tlv2:minorVersion " << versionNumber (1) << " ;\n"
        << "\tlv2:microVersion " << versionNumber (2) << " ;\n"
        << "\tlv2:requiredFeature urid:map ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tlv2:port [\n";

    // Only "in" also takes patch messages, which carry the editor's requests. The two MIDI ports
    // ask for the larger buffer; "notify" leaves its size to the host.
    atomPort (out, tonvale::lv2::portIn, true, "in", "In", "midi:MidiEvent , patch:Message", true, true);
    out << "\t] , [\n";
    atomPort (out, tonvale::lv2::portOut, false, "out", "Out", "midi:MidiEvent", false, true);
    out << "\t] , [\n";
    atomPort (out, tonvale::lv2::portNotify, false, "notify", "Notify", nullptr, true, false);
    // In the order of their indices: the first four, "enabled", the rest.
    for (const auto setting : tonvale::allSettings)
    {
        // "enabled" is not a setting, so the loop has to slip it in. Its index is 7, so it goes
        // just before the setting at port 8, the first of the custom scale's; this relies on
        // allSettings running in port order.
        if (tonvale::lv2::portOf (setting) == tonvale::lv2::portEnabled + 1)
            out << "\t] , [\n"
                << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:index " << tonvale::lv2::portEnabled << " ;\n"
                << "\t\tlv2:symbol \"enabled\" ;\n"
                << "\t\tlv2:name \"Enabled\" ;\n"
                << "\t\tlv2:designation lv2:enabled ;\n"
                << "\t\tlv2:default 1 ;\n"
                << "\t\tlv2:minimum 0 ;\n"
                << "\t\tlv2:maximum 1 ;\n"
                << "\t\tlv2:portProperty lv2:toggled , lv2:integer\n";
        out << "\t] , [\n";
        settingPort (out, setting);
    }
    // The table's length sets the number of outputs: entries 0 to 5 become ports 23 to 28.
    for (std::uint32_t i = 0; i < std::size (tonvale::lv2::playingPorts); ++i)
    {
        out << "\t] , [\n";
        playingPort (out, tonvale::lv2::portPlayingRoot + i);
    }
    out << "\t] .\n";
    return out.str();
}

// Hosts read the manifest first to find what a bundle holds, so it gives only types, binaries and
// where to read on. An empty uiBinary leaves the editor out.
std::string manifest (const std::string& dspBinary, const std::string& uiBinary)
{
    const std::string uri = iri (tonvale::lv2::pluginUri);
    std::ostringstream out;
    out << prefixes << uri << "\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary " << iri (dspBinary) << " ;\n"
        << "\trdfs:seeAlso <tonvale.ttl> .\n";

    // Each preset is announced here so that a host can list it and load presets.ttl only when it
    // needs the values.
    for (const auto& entry : tonvale::scaleLibrary)
        out << "\n"
            << iri (presetUri (entry)) << "\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo " << uri << " ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n";

    if (! uiBinary.empty())
    {
        const std::string ui = iri (tonvale::lv2::uiUri);
        // The notification entry asks the host to pass what arrives on "notify" to the editor,
        // which is how the Status objects reach it.
        out << "\n"
            << uri << " ui:ui " << ui << " .\n\n"
            << ui << "\n"
            << "\ta ui:X11UI ;\n"
            << "\tui:binary " << iri (uiBinary) << " ;\n"
            << "\tlv2:requiredFeature urid:map , ui:parent , ui:idleInterface ;\n"
            << "\tlv2:optionalFeature ui:resize , ui:touch ;\n"
            << "\tlv2:extensionData ui:idleInterface , ui:resize ;\n"
            << "\tui:portNotification [\n"
            << "\t\tui:plugin " << uri << " ;\n"
            << "\t\tlv2:symbol \"notify\" ;\n"
            << "\t\tui:notifyType atom:Blank\n"
            << "\t] .\n";
    }
    return out.str();
}

bool writeFile (const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends the same on every platform, and an existing file is replaced.
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing before the test matters: buffered text may reach the disk only now, and a failure
    // then still sets the stream's error state.
    file.close();
    if (! file)
        std::cerr << "could not write " << path << "\n";
    return static_cast<bool> (file);
}

} // namespace

// Returns 0 when all three files were written, 1 when one could not be, and 2 for wrong arguments.
int main (int argc, char** argv)
{
    // A build without the editor may pass an empty argument in its place.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '\0')
            args.emplace_back (argv[i]);

    std::string uiBinary;
    // Only two arguments, or four with --ui third, are accepted. An empty one was dropped above,
    // so --ui followed by an empty name leaves three and ends in the usage message.
    if (args.size() == 4 && args[2] == "--ui")
        uiBinary = args[3];
    else if (args.size() != 2)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIRECTORY DSP_BINARY [--ui UI_BINARY]\n";
        return 2;
    }

    const std::string& bundle = args[0];
    // The first failure stops the rest, and files already written stay. The directory must exist,
    // as nothing here creates it.
    const bool written = writeFile (bundle + "/manifest.ttl", manifest (args[1], uiBinary))
                         && writeFile (bundle + "/tonvale.ttl", pluginTurtle())
                         && writeFile (bundle + "/presets.ttl", presetsTurtle());
    return written ? 0 : 1;
}
