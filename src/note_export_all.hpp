// Every note into a folder of its own, one UTF-8 file per note, with a
// manifest that gives each file's note its exact name and place, so that
// the folder comes back into a store as it was (see note_import_all.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "note_store.hpp"

namespace quill {

// The manifest's file name in an exported folder, and its first line.
inline constexpr std::string_view manifest_file_name = "quillery-manifest.tsv";
inline constexpr std::string_view manifest_heading = "# quillery manifest 1";

// The file name for a note, from its name in UTF-8: "/" becomes "_", a name
// that is empty or starts with "." gets a "_" in front (so none is hidden,
// "." or ".."), and ".txt" follows. number > 1 tells apart names that come
// out the same: "a_b-2.txt".
std::string export_file_name(std::string_view utf8_name, int number = 1);

// One manifest line: the file, a tab, the stored name with each byte as its
// character (so a name never holds a tab or a line feed), a line feed.
std::string manifest_line(std::string_view file, std::string_view stored_name);

// Writes every note as a file named by export_file_name inside folder,
// owner-only, in UTF-8 (an empty note as an empty file), then the
// manifest, in chain order. File names are given in index order. The
// folder is made (0700) when it is missing; one that holds anything already
// is refused (error 1027), so nothing is ever overwritten. Each file is
// written under a hidden temporary name, and every file gets its final name
// only once all are written and synced: a failure part-way leaves no file
// under a final name, and the manifest, named last, lists only whole files.
// The files are the notes as one save left them: a save by another program
// during the walk starts it again, and after a few such walks the last one
// keeps the saves waiting until it has read everything.
// Returns how many notes were written.
std::size_t export_all_notes(NoteStore& store, const std::string& folder);

}  // namespace quill
