// A search's editor: its find prompt starts with the search word, and
// nothing is marked or moved until the user asks.
#include <gtest/gtest.h>

#include "program_fixture.hpp"

namespace quill::testing {
namespace {

using SearchFindPrompt = ProgramTest;

std::string header(const Screen& screen) { return screen.row_text(1).substr(1, 78); }

TEST_F(SearchFindPrompt, TheFindPromptStartsWithTheSearchWord) {
  given_notes({{"memo", "first line\nthe word here"}});
  type(" ").type(menu_search).type("word<cr><cr>");  // exact
  look([&] {
    // The note from its start, nothing selected.
    EXPECT_NE(header(screen).find("Ln 1 Col 1 "), std::string::npos) << header(screen);
    for (int c = 1; c <= 78; ++c) EXPECT_EQ(screen.cell(3, c).attr, 0x70) << c;
  });
  type("<c-f>");
  look([&] { EXPECT_EQ(header(screen).substr(0, 12), " Find: word ") << header(screen); });
  type("<cr>");
  look([&] {
    EXPECT_NE(header(screen).find("Ln 2 Col 5 "), std::string::npos) << header(screen);
    EXPECT_NE(screen.cell(3, 5).attr, 0x70);  // the match is selected
  });
  type("<f10>").type(menu_quit);
  EXPECT_EQ(run(), 0);
}

TEST_F(SearchFindPrompt, EachMatchOfAFuzzySearchOffersItsWordToo) {
  given_notes({{"a", "alpha node"}, {"b", "bravo nose"}});
  type(" ").type(menu_search).type("note<cr><down><cr>");  // fuzzy
  for (int shown = 0; shown < 2; ++shown) {
    type("<c-f>");
    look([&] { EXPECT_EQ(header(screen).substr(0, 12), " Find: note ") << header(screen); });
    type("<esc><f10>");
  }
  type(menu_quit);
  EXPECT_EQ(run(), 0);
}

TEST_F(SearchFindPrompt, TheEditorsFindPromptIsEmptyBeforeAnySearch) {
  given_notes({{"memo", "text"}});
  type(" ").type(menu_editor).type("memo<cr><c-f>");
  look([&] { EXPECT_EQ(header(screen).substr(0, 8), " Find:  ") << header(screen); });
  type("<esc><esc><esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace quill::testing
