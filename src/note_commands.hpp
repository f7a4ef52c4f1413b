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
// is always one line); each ends with `end` instead of a line feed when
// given (a NUL byte for --list --null).
void list_notes(NoteStore& store, std::ostream& out, char end = '\n');

// The text of the note the name finds (only its first 20 bytes count), in
// UTF-8 with tabs and line feeds as they are; false when there is none.
bool print_note(NoteStore& store, std::string_view name, std::ostream& out);

// How a text from outside goes into the store: as a new note only, as the
// new text of a note that is there, or at the end of a note's text (which
// makes the note when there is none).
enum class WriteMode { create, replace, append };
enum class WriteOutcome {
  added,      // a new note at the end of the chain
  replaced,   // the note kept its place with the new text
  appended,   // the text went at the end of the note's
  unchanged,  // the note held that text already
  exists,     // create: the name is taken; nothing changed
  missing,    // replace: no such note; nothing changed
  too_long,   // append: the whole would pass the editor's limit; nothing changed
};
// One transaction, flushed. Appending puts a line feed between the two
// texts when the note's does not end in one.
WriteOutcome write_note(NoteStore& store, WriteMode mode, std::string_view name,
                        std::string_view text);

// What is wrong in the store: SQLite's own check of the file, then index
// entries that point at no text of "file_chain", texts without exactly one
// name, names given to more than one text, and names longer than the index
// keeps. One line each; nothing when the store is sound.
std::vector<std::string> store_problems(NoteStore& store);

}  // namespace quill
