// Random keystrokes through the whole editor, prompts, help and aux text
// included: it must neither fail nor lose track of its text, and Esc must
// always give the original back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor_harness.hpp"
#include "platform/keys/key_names.hpp"

namespace quill::testing {
namespace {

// F10 is left out on purpose: it would save and end the run with status 0, while the test expects
// the way out by Esc.
const std::vector<std::string> key_pool = {
    "a",        "b",        " ",         "y",       "n",        "A",         "1",
    "<cr>",     "<tab>",    "<s-tab>",   "<bs>",    "<c-bs>",   "<del>",     "<c-del>",
    "<ins>",    "<left>",   "<right>",   "<up>",    "<down>",   "<home>",    "<end>",
    "<pgup>",   "<pgdn>",   "<c-home>",  "<c-end>", "<c-left>", "<c-right>", "<c-up>",
    "<c-down>", "<s-left>", "<s-right>", "<s-up>",  "<s-down>", "<s-end>",   "<s-c-home>",
    "<s-pgdn>", "<c-a>",    "<c-c>",     "<c-x>",   "<c-v>",    "<c-k>",     "<c-z>",
    "<c-y>",    "<c-f>",    "<c-r>",     "<c-g>",   "<c-l>",    "<f3>",      "<f4>",
    "<f1>",     "<f7>",     "<f8>",      "<c-ins>", "<a-bs>",   "<x82>",     "<esc>"};

TEST(RandomKeys, EditorSurvivesAndEscGivesTheOriginalBack) {
  std::mt19937 rng(2024);
  const std::string original =
      "Some text\n\twith a tab\n\nand a longer line that goes on and on "
      "well past the right edge of the window, to wrap";
  for (int run = 0; run < 150; ++run) {
    EditorHarness h;
    std::string script;
    for (int i = 0; i < 300; ++i) {
      const std::string& key = key_pool[rng() % key_pool.size()];
      // With 56 keys in the pool and one Esc in four kept, a run of 300 draws holds between one
      // and two on average. A skipped draw adds no key.
      if (key == "<esc>" && rng() % 4 != 0) continue;  // keep runs from ending at once
      script += key;
      if (rng() % 40 == 0) {
        // The keys gathered so far must be queued before the paste to stay in order, and the
        // script is then emptied so that they are not sent twice.
        h.keys.type(script).paste("pa\r\nste");
        script.clear();
      }
    }
    h.keys.type(script);
    // One Esc may only close a prompt or another window, so several are sent to be sure of leaving
    // the editor itself.
    for (int i = 0; i < 8; ++i) h.keys.type("<esc>");
    EditRequest r = request_for(original, rng() % (original.size() + 1));
    r.text_mode = int(rng() % 2);
    r.insert_mode = int(rng() % 2);
    const EditResult result = edit_text(h.console, r);
    // Status 1 means left without saving, against 0 after F10.
    ASSERT_EQ(result.status, 1) << "run " << run;
    ASSERT_EQ(result.new_text, original) << "run " << run;
    // The cursor must fit the original text, even if the abandoned text was longer.
    EXPECT_LE(result.end_pos, original.size());
    EXPECT_EQ(h.screen.window_order().back(), 1) << "run " << run;  // no window left open
  }
}

TEST(RandomKeys, UndoingEverythingGivesTheOriginal) {
  std::mt19937 rng(99);
  const std::string original = "alpha beta\ngamma\n  delta epsilon";
  // Keys that change the text or move, but open nothing.
  const std::vector<std::string> keys = {
      "x",        " ",     "<cr>",   "<tab>",   "<s-tab>", "<bs>",   "<c-bs>",  "<del>",
      "<c-del>",  "<ins>", "<left>", "<right>", "<up>",    "<down>", "<c-end>", "<s-up>",
      "<s-left>", "<c-k>", "<c-v>",  "<c-x>",   "<c-c>",   "<c-a>",  "<c-z>",   "<c-y>"};
  for (int run = 0; run < 100; ++run) {
    EditorHarness h;
    std::string script;
    for (int i = 0; i < 200; ++i) script += keys[rng() % keys.size()];
    // Three undos for each random key. Those beyond the start of the history must do nothing, and
    // undos and redos among the random keys must not cut off the way back.
    for (int i = 0; i < 600; ++i) script += "<c-z>";
    // Leaving by F10 returns the text as the undos left it; Esc would give back the original
    // whatever they had done.
    const EditResult result = h.edit(request_for(original, 6), script + "<f10>");
    ASSERT_EQ(result.new_text, original) << "run " << run << ": " << script.substr(0, 400);
  }
}

}  // namespace
}  // namespace quill::testing
