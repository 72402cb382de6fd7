// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The spelling of any set of notes for a root, by one rule:
//   1. a set that equals a named scale (one of the fourteen, or of the
//      library) is spelled as that scale is: the fourteen by their key
//      signature, a library scale on the letters of its degrees;
//   2. a set of up to seven notes gives each note a letter of its own, in
//      order from the root's, wherever no note then needs more than two
//      sharps or flats; of those spellings it takes the one with the fewest
//      sharps and flats, then the fewest double ones, then the one that
//      mixes sharps with flats least, then the one whose accidentals go the
//      way of the root's key signature;
//   3. any other set is named from the root's key signature: the major key
//      on the root, or the relative major when the set has a minor third and
//      no major third, written with flats in Db, Eb, F, Ab and Bb and with
//      sharps otherwise.
// A root with two names (C# or Db) takes the one whose spelling needs fewer
// sharps and flats, and its key signature's on a tie.

#include "MusicModel.h"

#include <string>
#include <vector>

namespace tonvale
{

std::vector<std::string> spellSet (int root, PitchSet set);

} // namespace tonvale
