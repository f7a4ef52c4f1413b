// The EDITOR workflow: ask for a note name again and again, edit the note,
// store what the user keeps.
#pragma once

#include <string>

#include "note_store.hpp"
#include "tools/fixed_layout.hpp"

namespace quill {

class Console;
struct EditorMemory;

// Runs until Esc at the name prompt; always returns false (the workflow fails).
bool edit_notes_loop(Console& console, NoteStore& store, EditorMemory& editor);
bool edit_note(Console& console, NoteStore& store, const std::string& name, EditorMemory& editor);
void try_edit_note(Console& console, NoteStore& store, const std::string& name,
                   EditorMemory& editor);

}  // namespace quill
