/*
 * Carries a UTILITIES choice from the menu to the database and back to the screen. The chosen row
 * number selects one of three actions, which share the console and the note store. Statistics and
 * export write into whichever window is current, so the main window is selected before they print.
 * Export and delete both begin by picking a name from the note index, and leaving any of their
 * prompts ends the action before a file is opened or a note removed.
 */
#include "utilities.hpp"

#include <optional>
#include <string>

#include "note_editing.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/screen/console.hpp"
#include "platform/storage/output_file.hpp"
#include "tools/fixed_layout.hpp"
#include "tools/status.hpp"
#include "tools/tdoms.hpp"
#include "utilpred.hpp"

namespace quill {

namespace {

// The values are the menu's row numbers, counted from 1, so they must keep the order of the items
// in utilities_menu: the third row, " Delete File ", gives 3, which is delete_text. 0 stays free
// for a menu left without a choice.
enum utility_choice { statistics = 1, export_text, delete_text };

// A key without a character reads as 0, but the optional still holds a value, so such a key ends
// the wait too. Only an empty optional, the end of scripted input, throws.
void wait_for_any_key(Console& console) {
  if (!read_char(console)) throw InputExhausted{};
}

// Text output goes to the file for the lifetime of this object, and back to
// the screen however the scope is left.
class OutputDirected {
 public:
  OutputDirected(Console& console, TextSink& sink) : console_(console) {
    console_.direct_output(&sink);
  }
  ~OutputDirected() { console_.direct_output(nullptr); }
  // A copy's destructor would send output back to the screen while the first object still needs
  // the file.
  OutputDirected(const OutputDirected&) = delete;
  OutputDirected& operator=(const OutputDirected&) = delete;

 private:
  Console& console_;
};

}  // namespace

void utilities_menu(Console& console, NoteStore& store, const PlatformSettings& settings) {
  static const std::vector<std::string> items{" Vital Statistics ", " Export", " Delete File "};
  const auto choice = centred_menu(console, menu_rows, menu_attr, menu_attr, items, "");
  console.screen().select_window(main_window);
  run_utility(console, store, choice.value_or(0), settings);
}

void run_utility(Console& console, NoteStore& store, int choice, const PlatformSettings& settings) {
  switch (choice) {
    case statistics: show_statistics(console, store); break;
    case export_text: export_note(console, store, settings); break;
    case delete_text: delete_note(console, store); break;
    default: break;  // Esc in the submenu
  }
}

void show_statistics(Console& console, NoteStore& store) {
  const DatabaseStatistics stats = store.dba.database_statistics();
  const std::pair<const char*, double> lines[] = {
      {"\n\n  Total number of records in the database: ", stats.records},
      {"\n  Number of bytes used in main memory: ", stats.memory_bytes},
      {"\n  Number of bytes used by the database: ", stats.database_bytes},
      {"\n  Number of bytes free on disk: ", stats.free_bytes},
  };
  for (const auto& [label, figure] : lines) {
    console.write_text(label);
    console.write_real(figure);
  }
  set_status_text(console.screen(), " Press any key to return to menu");
  wait_for_any_key(console);
}

void export_note(Console& console, NoteStore& store, const PlatformSettings& settings) {
  Screen& screen = console.screen();
  set_status_text(screen, " What File do you want to export? ");
  if (!store.dba.first_key(store.note_index)) return;
  const auto name = choose_note_name(console, store);
  if (!name) return;
  set_status_text(screen, " What FileName and DOS path do you want to Export to?");
  const auto path = prompt_box(console, "What is the destination File? ");
  if (!path) return;
  set_status_text(screen, " ");
  screen.select_window(main_window);

  OutputFile exportfile(settings, console);
  if (settings.export_encoding == TextEncoding::utf8) exportfile.convert_text_with(cp437::to_utf8);
  exportfile.open_output_file(*path);
  // The name came from the index before the prompts, and another writer
  // may have deleted the note meanwhile: it is looked up and read in one
  // view, and a note gone exports nothing.
  std::optional<std::string> text;
  {
    // The view covers only the lookup and the read; text is an own string and outlives it, so no
    // view is held during the file write.
    ReadView view(store.dba);
    if (const auto ref = find_note(store, *name)) text = store.dba.try_read_record(*ref);
  }
  {
    // The sink must outlive this object, and the block must end before the messages below, or they
    // would land in the exported file.
    OutputDirected to_file(console, exportfile);
    if (text) console.write_text(*text);
  }
  exportfile.close_file();

  console.write_text("\n The Notes for ");
  console.write_text(*name);
  console.write_text(" have been transferred to\n\n");
  console.write_text(*path);
  console.write_text(".\n");
  set_status_text(screen, "Press any key to return to menu.");
  wait_for_any_key(console);
  screen.clear_window();
}

void delete_note(Console& console, NoteStore& store) {
  set_status_text(console.screen(), " Which RUNO File do you want to delete? ");
  if (!store.dba.first_key(store.note_index)) return;
  const auto name = choose_note_name(console, store);
  if (!name) return;
  static const std::vector<std::string> answers{" Yes ", " No "};
  const auto answer =
      centred_menu(console, menu_rows, confirm_attr, confirm_attr, answers, " Are you sure? ");
  // Only row 1, " Yes ", deletes: " No " gives 2 and a menu left with Esc an empty optional, and
  // both differ from 1.
  if (answer != 1) return;
  remove_note(store, *name);
}

}  // namespace quill
