// The program: start-up, title, the main menu and QUIT.
#pragma once

#include <string>
#include <vector>

#include "note_store.hpp"
#include "platform/base/settings.hpp"
#include "platform/editor/editor_state.hpp"
#include "quillery_version.hpp"
#include "tools/fixed_layout.hpp"

namespace quill {

class Console;

// What the screens hold for the whole run: the settings the program started
// with, and what the editor keeps from one call to the next (the clipboard,
// the aux text, the last search, and the editor's own settings).
struct ProgramSession {
  PlatformSettings settings;
  EditorMemory editor;
};

// The main menu's items; its title, main_menu_title, comes with the
// version (quillery_version.hpp).
const std::vector<std::string>& main_menu_items();

// Runs the whole program on the console until QUIT, which ends it with
// ProgramExit status 0. database_host_path is where "D:\runo\ql1.dat" lives;
// settings are those runo.sys gave.
[[noreturn]] void start_program(Console& console, RecordDatabase& dba,
                                const std::string& database_host_path,
                                const PlatformSettings& settings);
// The session is the run's; start_program holds it.
[[noreturn]] void main_menu_loop(Console& console, NoteStore& store, ProgramSession& session);
void run_main_choice(Console& console, NoteStore& store, int choice, ProgramSession& session);
[[noreturn]] void quit_program(Console& console, NoteStore& store);

}  // namespace quill
