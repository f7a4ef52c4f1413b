// Runs the SEARCH workflow over keys a test has scripted (the word, the
// style, then what to do at each match) and checks that the keys and the
// matches ran out together.
#pragma once

#include <gtest/gtest.h>

#include "platform/base/fatal.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "platform/storage/record_db.hpp"
#include "word_search.hpp"

namespace quill::testing {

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

}  // namespace quill::testing
