// Every note into a folder of its own, one UTF-8 file per note, for scripts
// and backups that want plain text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "note_store.hpp"

namespace quill {

// The file name for a note, from its name in UTF-8: "/" becomes "_", a name
// that is empty or starts with "." gets a "_" in front (so none is hidden,
// "." or ".."), and ".txt" follows. number > 1 tells apart names that come out the same:
// "a_b-2.txt".
std::string export_file_name(std::string_view utf8_name, int number = 1);

// Writes every note of the index, in index order, as a file named by
// export_file_name inside folder, owner-only. The folder is made (0700) when
// it is missing; one that holds anything already is refused (error 1027), so
// nothing is ever overwritten. Returns how many notes were written.
std::size_t export_all_notes(NoteStore& store, const std::string& folder);

}  // namespace quill
