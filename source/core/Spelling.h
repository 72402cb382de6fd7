// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The spelling of any set of notes for a root:
//   1. a set that equals a named scale (one of the fourteen, or of the
//      library) is spelled as that scale is: the fourteen by their key
//      signature, a library scale on the letters of its degrees;
//   2. any other set names each note by its interval above the root: the
//      2nds, 3rds, 6ths and 7ths on their own letters, a minor and a major
//      of one interval both on its letter (F and F# above D); the perfect 4th
//      and 5th on the 4th and 5th letters; the tritone a diminished 5th
//      beside a perfect 4th and an augmented 4th otherwise, or the other one
//      where that needs a double sharp or flat and a set of one note per
//      letter keeps one note per letter.
// A root with two names (C# or Db) takes the one whose notes need fewer
// sharps and flats (then fewer double ones, then fewer twins on a letter),
// and its key signature's on a tie.

#include "MusicModel.h"

#include <string>
#include <vector>

namespace tonvale
{

std::vector<std::string> spellSet (int root, PitchSet set);

// The name of the note `semitones` above the root once added to the set, by
// rule 2, above the root written as rootName: an interval keeps its name as
// other notes come and go.
std::string spellAddedNote (int root, const std::string& rootName, PitchSet set, int semitones);

} // namespace tonvale
