// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

// Pieces of the saved state's text that several tests expect, written once.

namespace tonvale::test
{

// The custom scale's settings as a new instance saves them, before the first
// four in identifier order: off, holding the notes of Minor. A state that
// names the first four and not these has them appended so, after its own.
constexpr const char* customDefaults =
    "<PARAM id=\"custom\" value=\"0.0\"/><PARAM id=\"interval1\" value=\"0.0\"/>"
    "<PARAM id=\"interval10\" value=\"1.0\"/><PARAM id=\"interval11\" value=\"0.0\"/>"
    "<PARAM id=\"interval2\" value=\"1.0\"/><PARAM id=\"interval3\" value=\"1.0\"/>"
    "<PARAM id=\"interval4\" value=\"0.0\"/><PARAM id=\"interval5\" value=\"1.0\"/>"
    "<PARAM id=\"interval6\" value=\"0.0\"/><PARAM id=\"interval7\" value=\"1.0\"/>"
    "<PARAM id=\"interval8\" value=\"1.0\"/><PARAM id=\"interval9\" value=\"0.0\"/>";

// The switch keys' settings as a new instance saves them: off, the zone at
// C1, Program change off. A state that names the scale and not these has
// them appended so, after its own and the custom scale's.
constexpr const char* switchDefaults = "<PARAM id=\"programs\" value=\"0.0\"/><PARAM id=\"switches\" value=\"0.0\"/>"
                                       "<PARAM id=\"zone\" value=\"1.0\"/>";

// The first four as a whole state lists them, among the others at their
// defaults, in identifier order.
inline std::string firstFourAmongDefaults (const std::string& layout,
                                           const std::string& octave,
                                           const std::string& root,
                                           const std::string& scale)
{
    return std::string (customDefaults) + "<PARAM id=\"layout\" value=\"" + layout + "\"/><PARAM id=\"octave\" value=\""
           + octave + "\"/><PARAM id=\"programs\" value=\"0.0\"/>" + "<PARAM id=\"root\" value=\"" + root
           + "\"/><PARAM id=\"scale\" value=\"" + scale + "\"/>"
           + "<PARAM id=\"switches\" value=\"0.0\"/><PARAM id=\"zone\" value=\"1.0\"/>";
}

} // namespace tonvale::test
