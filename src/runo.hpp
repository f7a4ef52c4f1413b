// The program: start-up, title, the main menu and QUIT.
#pragma once

#include <string>
#include <vector>

#include "note_store.hpp"
#include "quillery_version.hpp"
#include "tools/fixed_layout.hpp"

namespace quill {

class Console;
struct EditorMemory;
struct PlatformSettings;

// The main menu's items; its title, main_menu_title, comes with the
// version (quillery_version.hpp).
const std::vector<std::string>& main_menu_items();

// Runs the whole program on the console until QUIT, which ends it with
// ProgramExit status 0. database_host_path is where "D:\runo\ql1.dat" lives.
[[noreturn]] void start_program(Console& console, RecordDatabase& dba,
                                const std::string& database_host_path);
// editor is what the editor keeps for the whole run (clipboard, aux text,
// last search); start_program holds it.
[[noreturn]] void main_menu_loop(Console& console, NoteStore& store, EditorMemory& editor);
void run_main_choice(Console& console, NoteStore& store, int choice, EditorMemory& editor);
[[noreturn]] void quit_program(Console& console, NoteStore& store);

}  // namespace quill
