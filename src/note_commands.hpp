// The note store's work for the command line: the list of names, one note's
// text, a note's new text, and a check of how names and texts belong
// together. Names and texts here are the store's own code page 437 bytes;
// what goes out on a stream is UTF-8.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "note_store.hpp"

namespace quill {

// Every name in index order, one a line, each byte as its glyph (so a name
// is always one line).
void list_notes(NoteStore& store, std::ostream& out);

// The text of the note the name finds (only its first 20 bytes count), in
// UTF-8 with tabs and line feeds as they are; false when there is none.
bool print_note(NoteStore& store, std::string_view name, std::ostream& out);

enum class ImportOutcome { added, replaced, nothing_to_add };
// Stores text as the note's text: the note of that name keeps its place
// with the new text, or a new note goes at the end of the chain. An empty
// text makes no new note, as in the editor. One transaction, flushed.
ImportOutcome import_note(NoteStore& store, std::string_view name, std::string_view text);

// What is wrong in the store: SQLite's own check of the file, then index
// entries that point at no text of "file_chain", texts without exactly one
// name, names given to more than one text, and names longer than the index
// keeps. One line each; nothing when the store is sound.
std::vector<std::string> store_problems(NoteStore& store);

}  // namespace quill
