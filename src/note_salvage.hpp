// Saving what can still be read of a damaged store into a folder, for a
// store that the check finds damaged or that cannot be opened at all.
#pragma once

#include <iosfwd>
#include <string>

namespace quill {

// Reads the store at store_path without ever writing to it (see
// record_salvage.hpp for how), and writes every text it can still read
// into folder as --export-all does, with a manifest, in chain order: under
// each name the index still gives it, and as "unnamed-N.txt" (the note
// "unnamed-N" in the manifest) when no surviving entry names it. Says on
// out what it saved and what it could not, one line each, which saved
// texts SQLite's check finds damaged ("doubtful"), then a summary.
// Returns 0 when every text the file still knows of was saved and neither
// the reading nor SQLite's check met any damage, 1 otherwise. A folder that holds anything, or a
// failed write, ends the program as for --export-all.
int salvage_store(const std::string& store_path, const std::string& folder, std::ostream& out);

}  // namespace quill
