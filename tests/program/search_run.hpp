// A desk for search tests: a note store in a folder of its own, the status
// line and the main window as the program opens them, and a run of the
// SEARCH workflow over keys a test has scripted.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "platform/storage/record_db.hpp"
#include "support/temp_folder.hpp"
#include "tools/status.hpp"
#include "word_search.hpp"

namespace quill::testing {

// Runs the SEARCH workflow over keys scripted with the word, the style and
// what to do at each match, and checks that the keys and the matches ran
// out together.
inline void run_scripted_search(Screen& screen, ScriptedKeyboard& keys, RecordDatabase& dba,
                                EditorMemory& editor) {
  Console console(screen, keys);
  bool ran_out = false;
  try {
    search_notes(console, dba, editor);
  } catch (const InputExhausted&) {
    ran_out = true;
  }
  EXPECT_FALSE(ran_out) << "more matches than expected";
  EXPECT_EQ(keys.pending(), 0u) << "fewer matches than expected";
}

class SearchDesk : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.note_index = open_note_store(dba_, folder_.file("ql1.dat"));
    show_status_line(screen_, 14, " Use cursor keys and <Enter>");
    screen_.open_window(20, 0, 0, "", 10, 10, 1, 1);
    screen_.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, title_centred, double_frame);
  }
  void TearDown() override { close_note_store(store_); }

  void run_search(ScriptedKeyboard& keys) { run_scripted_search(screen_, keys, dba_, editor_); }

  TempFolder folder_;
  RecordDatabase dba_;
  EditorMemory editor_;  // the editor's memory for the searches of one test
  NoteStore store_{dba_, 0};
  Screen screen_;
};

}  // namespace quill::testing
