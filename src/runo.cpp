#include "runo.hpp"

#include "note_database.hpp"
#include "note_editing.hpp"
#include "note_versions.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/screen/console.hpp"
#include "platform/storage/dos_paths.hpp"
#include "tools/bios.hpp"
#include "tools/status.hpp"
#include "utilities.hpp"
#include "utilpred.hpp"
#include "word_search.hpp"

namespace quill {

namespace {

enum main_choice { editor = 1, search, dos_shell, utilities, quit };

// One line for after the screen is gone, when texts rescued by this run or
// an earlier one wait beside the database.
std::string rescue_notice(const std::string& folder) {
  const std::size_t waiting = count_rescue_files(folder.empty() ? "." : folder);
  if (waiting == 0) return {};
  return "quillery: " + std::to_string(waiting) +
         (waiting == 1 ? " rescued text waits in " : " rescued texts wait in ") +
         (folder.empty() ? "." : folder) + " (" + std::string(rescue_file_prefix) + "*.txt)";
}

}  // namespace

const std::vector<std::string>& main_menu_items() {
  static const std::vector<std::string> items{" EDITOR ", " SEARCH ", " DOS SHELL ", " UTILITIES ",
                                              " QUIT "};
  return items;
}

void start_program(Console& console, RecordDatabase& dba, const std::string& database_host_path,
                   const PlatformSettings& settings) {
  Screen& screen = console.screen();
  console.set_break_checking(false);
  set_border_colour(console, border_colour);
  show_status_line(screen, status_attr, " Press any key to begin");
  screen.open_window(shadow_window, shadow_attr, shadow_attr, "", 10, 10, 1, 1);
  screen.open_window_styled(main_window, main_window_attr, main_frame_attr, "", 0, 0, 24, 80, true,
                            title_centred, double_frame);
  show_title_screen(console);
  // A drive mapped to a folder without its runo folder: say what to create.
  check_database_folder(note_database_path, settings);
  NoteStore store{dba, open_note_store(dba, database_host_path), history_limits(settings)};
  // A store not known sound is read whole for damage while the menus run,
  // so the first save seldom waits for it.
  dba.start_damage_check();
  ProgramSession session{settings, {}};
  session.editor.tab_width = settings.tab_width;
  session.editor.terminal_clipboard = settings.clipboard;
  main_menu_loop(console, store, session);
}

void main_menu_loop(Console& console, NoteStore& store, ProgramSession& session) {
  Screen& screen = console.screen();
  for (;;) {
    screen.clear_window();
    set_status_text(screen, " Use cursor keys and <Enter>");
    const auto choice =
        centred_menu(console, menu_rows, menu_attr, menu_attr, main_menu_items(), main_menu_title);
    run_main_choice(console, store, choice.value_or(0), session);
  }
}

void run_main_choice(Console& console, NoteStore& store, int choice, ProgramSession& session) {
  switch (choice) {
    case editor: edit_notes_loop(console, store, session.editor); break;
    case search: search_notes(console, store.dba, session.editor); break;
    case dos_shell: {
      Screen& screen = console.screen();
      const int was_current = screen.current_window();
      console.run_dos_command("");
      screen.select_window(was_current);
      break;
    }
    case utilities: utilities_menu(console, store, session.settings); break;
    case quit: quit_program(console, store);
    default: break;  // Esc in the menu: it is simply shown again
  }
}

void quit_program(Console& console, NoteStore& store) {
  Screen& screen = console.screen();
  close_note_store(store);
  // A Ctrl-Break remembered during the run ends the program right here.
  console.set_break_checking(true);
  remove_status_line(screen);
  screen.open_window(exit_window, 0, 0, "", 0, 0, 25, 80);
  console.present();  // the blank screen is the last thing the terminal shows
  exit_program(rescue_notice(rescue_folder()));
}

}  // namespace quill
