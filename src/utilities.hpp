// The UTILITIES workflow: statistics, export and delete.
#pragma once

#include "note_store.hpp"
#include "platform/base/settings.hpp"

namespace quill {

class Console;

// settings: the drive table and the encoding an export writes with.
void utilities_menu(Console& console, NoteStore& store, const PlatformSettings& settings);
void run_utility(Console& console, NoteStore& store, int choice, const PlatformSettings& settings);
void show_statistics(Console& console, NoteStore& store);
void export_note(Console& console, NoteStore& store, const PlatformSettings& settings);
void delete_note(Console& console, NoteStore& store);

}  // namespace quill
