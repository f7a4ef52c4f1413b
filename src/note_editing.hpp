// The EDITOR workflow: ask for a note name again and again, edit the note,
// store what the user keeps.
#pragma once

#include <optional>
#include <string>

#include "note_store.hpp"
#include "tools/fixed_layout.hpp"

namespace quill {

class Console;
struct EditorMemory;

// The help file the editor shows on F1, for EDITOR and SEARCH alike; where
// it is looked for is the editor's help viewer's business.
inline constexpr const char* help_file_name = "RUNO.HLP";

// The name the user picks from the menu of all names; nothing after Esc or
// when the store is empty.
std::optional<std::string> choose_note_name(Console& console, NoteStore& store);

// Runs until Esc at the name prompt; always returns false (the workflow fails).
bool edit_notes_loop(Console& console, NoteStore& store, EditorMemory& editor);
bool edit_note(Console& console, NoteStore& store, const std::string& name, EditorMemory& editor);
void try_edit_note(Console& console, NoteStore& store, const std::string& name,
                   EditorMemory& editor);

}  // namespace quill
