// A stored text longer than the editor takes (an earlier version could
// store one): EDITOR and SEARCH tell the user and go on, and the note stays
// as it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/editor/edit_text.hpp"
#include "program_fixture.hpp"

namespace quill::testing {
namespace {

// Lines of 80 bytes, each starting with `line`, until the text is just over
// the editor's limit.
std::string over_the_limit(const std::string& line) {
  std::string row = line;
  row.resize(79, 'x');
  row += '\n';
  std::string text;
  text.reserve(max_edit_text + row.size());
  while (text.size() <= max_edit_text) text += row;
  return text;
}

class TooLongNote : public ProgramTest {
 public:
  bool screen_shows(const std::string& text) const {
    for (int r = 0; r < screen_rows; ++r)
      if (screen.row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  // What is in front at this point of the keys: "box" for the message box
  // with its texts, "editor: <first row of the text>", "prompt", "menu".
  TooLongNote& type(std::string_view script) {
    ProgramTest::type(script);
    return *this;
  }
  TooLongNote& note_front(const std::string& box_text) {
    look([this, box_text] {
      if (screen.window_order().back() == 81 && screen_shows(box_text) &&
          status_text() == " Press any key to continue")
        fronts.push_back("box");
      else if (screen_shows("What File do you want to edit?"))
        fronts.push_back("prompt");
      else if (screen.window_order().back() == 1 && screen.current_window() == 1)
        fronts.push_back("editor: " + trimmed(screen.row_text(2).substr(1, 78)));
      else
        fronts.push_back("menu");
    });
    return *this;
  }

  std::vector<std::string> fronts;
};

TEST_F(TooLongNote, EditorSaysSoAndGoesBackToThePrompt) {
  const std::string huge = over_the_limit("big");
  given_notes({{"big note", huge}, {"memo", "short"}});
  age_database_files();
  const FolderState before = database_folder_state();
  const std::string box = "quillery --print 'big note'";

  type(" ").type(menu_editor).type("big note<cr>").note_front(box);
  // A paste is no answer to the box, not even its line break.
  keys.paste("\r\x1b");
  note_front(box).type("a").note_front(box);
  // Picked from the list of names, the same.
  type("<cr><cr>").note_front(box).type("<esc>").note_front(box);
  // The other notes open as ever.
  type("memo<cr>").note_front(box).type("<esc>");
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fronts,
            (std::vector<std::string>{"box", "box", "prompt", "box", "prompt", "editor: short"}));
  EXPECT_TRUE(database_folder_state() == before);
  const auto notes = notes_on_disk();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(notes.at("big note") == huge);
  EXPECT_EQ(notes.at("memo"), "short");
}

// Exact and fuzzy alike: the search says so once and goes on with the next
// match; the fuzzy search would otherwise show the note once for each of
// its hundreds of thousands of passing tokens.
TEST_F(TooLongNote, SearchSaysSoOnceAndGoesOnToTheNextMatch) {
  // "neeabc" agrees with "needle" in exactly three places: a fuzzy match.
  const std::string huge = over_the_limit("needle neeabc");
  given_notes({{"first", "needle neeabc first"}, {"huge", huge}, {"last", "needle neeabc last"}});
  age_database_files();
  const FolderState before = database_folder_state();
  const std::string box = "too long to show";

  type(" ");
  for (const char* style : {"<cr>", "<down><cr>"}) {
    type(menu_search).type("needle<cr>").type(style).note_front(box);
    type("<esc>").note_front(box).type(" ").note_front(box).type("<esc>").note_front(box);
  }
  type(menu_quit);
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> one_search{"editor: needle neeabc first", "box",
                                            "editor: needle neeabc last", "menu"};
  std::vector<std::string> both = one_search;
  both.insert(both.end(), one_search.begin(), one_search.end());
  EXPECT_EQ(fronts, both);
  EXPECT_TRUE(database_folder_state() == before);
  const auto notes = notes_on_disk();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_TRUE(notes.at("huge") == huge);
}

}  // namespace
}  // namespace quill::testing
