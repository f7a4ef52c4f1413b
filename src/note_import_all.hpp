// A folder of notes into the store, as one transaction: the way back from
// --export-all, or a folder of plain text and Markdown files.
//
// With a manifest (note_export_all.hpp) the folder's notes are the
// manifest's lines, in its order, with its exact names, empty files
// included. Without one they are the folder's regular *.txt and *.md files
// in file-name order, each named by its file name less the extension. Names
// and texts follow the rules of --import (note_input.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "note_store.hpp"

namespace quill {

// One note of a folder, as it will be stored.
struct FolderNote {
  std::string file;     // its file in the folder
  std::string given;    // the name in UTF-8, as the manifest or file name gives it
  std::string name;     // as stored
  bool differs = false; // the name had to be shortened or transliterated
};

// What a folder holds, or why it cannot be taken (each problem one line,
// naming the files): a manifest line that names no file of the folder, a
// file that cannot be read, a text over the editor's limit, two files that
// would give one stored name.
struct FolderContents {
  std::vector<FolderNote> notes;
  std::vector<std::string> problems;
  std::vector<std::string> notices;  // names stored otherwise than given
  bool has_manifest = false;
};
FolderContents read_folder_notes(const std::string& folder);

struct ImportAllCounts {
  std::size_t added = 0, replaced = 0, unchanged = 0;
};

// Stores every note of the folder: new names at the end of the chain in
// the folder's order, the texts of names already there replaced in place;
// nothing is deleted. Refuses as a whole, storing nothing, when the folder
// has problems or a name that had to be changed lands on a note that is
// there: then problems is not empty. One transaction, flushed once.
ImportAllCounts import_folder_notes(NoteStore& store, const std::string& folder,
                                    const FolderContents& contents,
                                    std::vector<std::string>& problems);

}  // namespace quill
