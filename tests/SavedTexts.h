// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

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

} // namespace tonvale::test
