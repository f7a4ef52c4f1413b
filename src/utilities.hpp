// The UTILITIES workflow: statistics, export and delete.
#pragma once

#include "note_store.hpp"

namespace quill {

class Console;

void utilities_menu(Console& console, NoteStore& store);
void run_utility(Console& console, NoteStore& store, int choice);
void show_statistics(Console& console, NoteStore& store);
void export_note(Console& console, NoteStore& store);
void delete_note(Console& console, NoteStore& store);

}  // namespace quill
