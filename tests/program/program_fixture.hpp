// A whole headless run of the program: the screen model, scripted keys, a
// recording terminal stand-in and a note database in a fresh temporary
// folder. Tests queue keys (and looks at the screen between them), run the
// program until QUIT or until the keys run out, and then inspect the screen
// and what the database file holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lineinp.hpp"
#include "note_store.hpp"
#include "platform/base/break_state.hpp"
#include "platform/base/fatal.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "platform/storage/record_db.hpp"
#include "runo.hpp"
#include "support/screen_rows.hpp"
#include "support/temp_folder.hpp"

namespace quill::testing {

namespace fs = std::filesystem;

// Main-menu keys from the freshly shown menu (the bar on item 1).
inline constexpr const char* menu_editor = "<cr>";
inline constexpr const char* menu_search = "<down><cr>";
inline constexpr const char* menu_shell = "<down><down><cr>";
inline constexpr const char* menu_utilities = "<down><down><down><cr>";
inline constexpr const char* menu_quit = "<end><cr>";

inline std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class ProgramTest : public ::testing::Test {
 public:
  ProgramTest() : console(screen, keys, &port) {
    fs::create_directories(database_folder());
    dba = std::make_unique<RecordDatabase>();
    reset_line_input_state();
  }
  ~ProgramTest() override {
    break_state::clear_break();
    break_state::set_checking(true);
  }

  fs::path database_folder() const { return folder / "runo"; }
  std::string database_path() const { return (database_folder() / "ql1.dat").string(); }

  // Queues keys in the notation of key_names.hpp.
  ProgramTest& type(std::string_view script) {
    keys.type(script);
    return *this;
  }
  // Runs f when the program reaches this point of the keys.
  ProgramTest& look(std::function<void()> f) {
    keys.then(std::move(f));
    return *this;
  }
  // Remembers the status line at this point of the keys.
  ProgramTest& note_status() {
    return look([this] { statuses.push_back(status_text()); });
  }

  // Runs the program from start_program; the exit status after QUIT (or
  // another deliberate end), nothing when the keys ran out first.
  std::optional<int> run() {
    try {
      start_program(console, *dba, database_path(), settings);
    } catch (const ProgramExit& e) {
      return e.status;
    } catch (const InputExhausted&) {
      return std::nullopt;
    }
  }

  // The status line without its trailing blanks.
  std::string status_text() const { return trimmed(screen.row_text(24)); }
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::string row(int r) const { return screen.row_text(r); }

  // Every note in the database file, name -> text, read through a fresh
  // connection after the run has closed its own.
  std::map<std::string, std::string> notes_on_disk() {
    dba.reset();
    RecordDatabase reader;
    NoteStore store{reader, open_note_store(reader, database_path())};
    std::map<std::string, std::string> notes;
    IndexWalk walk = walk_index(store);
    while (auto entry = walk.next()) notes[entry->first] = read_note_text(store, entry->second);
    close_note_store(store);
    return notes;
  }

  // Stores notes before the run, as an earlier run would have.
  void given_notes(const std::vector<std::pair<std::string, std::string>>& notes) {
    RecordDatabase writer;
    NoteStore store{writer, open_note_store(writer, database_path())};
    for (const auto& [name, text] : notes) add_note(store, name, text);
    close_note_store(store);
  }

  // The bytes of every file in the database's folder.
  std::map<std::string, std::string> database_folder_bytes() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(database_folder()))
      if (entry.is_regular_file())
        files[entry.path().filename().string()] = file_bytes(entry.path());
    return files;
  }
  // The bytes and the time of the last write of every file there, to show
  // that a run wrote nothing at all, not even the same bytes again.
  struct FolderState {
    std::map<std::string, std::string> bytes;
    std::map<std::string, fs::file_time_type> written;
    bool operator==(const FolderState&) const = default;
  };
  // Dates every file there an hour back, so that any later write, even
  // within the same clock tick, shows in its time.
  void age_database_files() const {
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::directory_iterator(database_folder()))
      if (entry.is_regular_file()) fs::last_write_time(entry.path(), past);
  }
  FolderState database_folder_state() const {
    FolderState state{database_folder_bytes(), {}};
    for (const auto& entry : fs::directory_iterator(database_folder()))
      if (entry.is_regular_file())
        state.written[entry.path().filename().string()] = entry.last_write_time();
    return state;
  }

  TempFolder folder;
  Screen screen;
  ScriptedKeyboard keys;
  RecordingPort port;
  Console console;
  PlatformSettings settings;  // what runo.sys gives the program
  EditorMemory editor;        // what the editor keeps for a run of the workflows
  std::unique_ptr<RecordDatabase> dba;
  std::vector<std::string> statuses;
};

}  // namespace quill::testing
