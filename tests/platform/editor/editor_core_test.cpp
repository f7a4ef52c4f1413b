// The editor core against a plain string doing the same: random editing
// keeps the line count, the view and undo right.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/editor/editor_core.hpp"
#include "support/case_names.hpp"

namespace quill {
namespace {

std::size_t lines_before(const std::string& s, std::size_t pos) {
  return std::size_t(std::count(s.begin(), s.begin() + std::ptrdiff_t(pos), '\n')) + 1;
}

struct RandomRun {
  const char* name;
  std::string text;
  bool wrap;
};

const std::string short_lines = "first line\n  indented\n\nlast words here";

std::string long_line_text() {
  std::string line;
  while (line.size() < 10000) line += "some words in a very long line ";
  return "before\n" + line + "\nafter\n" + line;
}

class RandomEditing : public ::testing::TestWithParam<RandomRun> {};

TEST_P(RandomEditing, KeepsLineCountRowsViewAndUndo) {
  const std::string original = GetParam().text;
  const bool wrap = GetParam().wrap;
  {
    EditorOptions options;
    options.width = 12;
    options.rows = 5;
    options.wrap = wrap;
    EditorCore core(original, 3, options);
    std::mt19937 rng(11);
    for (int step = 0; step < 4000; ++step) {
      const bool shift = rng() % 4 == 0;
      switch (rng() % 18) {
        case 0: core.move_left(shift); break;
        case 1: core.move_right(shift); break;
        case 2: core.move_up(shift); break;
        case 3: core.move_down(shift); break;
        case 4: core.line_home(shift); break;
        case 5: core.line_end(shift); break;
        case 6: core.page_down(shift); break;
        case 7: core.page_up(shift); break;
        case 8: core.word_left(shift); break;
        case 9: core.type_char(char('a' + rng() % 3)); break;
        case 10: core.type_char(' '); break;
        case 11: core.new_line(); break;
        case 12: core.backspace(); break;
        case 13: core.delete_forward(); break;
        case 14: core.undo(); break;
        case 15: core.redo(); break;
        case 16: core.delete_word_left(); break;
        case 17: core.scroll_view(rng() % 2 ? 1 : -1); break;
      }
      if (step % 500 == 0) core.set_cursor(rng() % (core.size() + 1));
      core.ensure_visible();
      const std::string text = core.text();
      ASSERT_LE(core.cursor(), text.size());
      ASSERT_EQ(core.line_number(), lines_before(text, core.cursor())) << "step " << step;
      // The cursor's row is on screen.
      TextRow row = core.layout().row_at(core.top());
      ASSERT_EQ(row.start, core.top()) << "step " << step;
      bool seen = false;
      for (int i = 0; i < core.rows() && !seen; ++i) {
        seen = row.holds(core.cursor());
        if (auto next = core.layout().next_row(row)) row = *next;
      }
      ASSERT_TRUE(seen) << "step " << step;
      // The rows kept from earlier steps are the rows a fresh layout finds.
      const TextLayout fresh(core.buffer(), options.width, options.tab_width, wrap);
      const TextRow here = fresh.row_at(core.cursor());
      ASSERT_EQ(core.layout().row_at(core.cursor()), here) << "step " << step;
      ASSERT_EQ(core.layout().prev_row(here), fresh.prev_row(here)) << "step " << step;
      ASSERT_EQ(core.layout().next_row(here), fresh.next_row(here)) << "step " << step;
    }
    while (core.undo()) {
    }
    EXPECT_EQ(core.text(), original);
    EXPECT_FALSE(core.changed());
  }
}

std::ostream& operator<<(std::ostream& os, const RandomRun& r) { return os << r.name; }

INSTANTIATE_TEST_SUITE_P(Texts, RandomEditing,
                         ::testing::Values(RandomRun{"short_lines_wrapped", short_lines, true},
                                           RandomRun{"short_lines_side_scrolled", short_lines,
                                                     false},
                                           RandomRun{"long_lines_wrapped", long_line_text(), true}),
                         test_cases::ByName{});

TEST(EditorCore, ScrollingMovesTheViewAndTakesTheCursorAlong) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line\n";
  EditorOptions options;
  options.rows = 5;
  EditorCore core(text, 0, options);
  core.scroll_view(1);
  EXPECT_EQ(core.top(), 5u);
  EXPECT_EQ(core.cursor(), 5u);  // the cursor stays on the first row shown
  core.move_down(false);
  core.scroll_view(-1);
  EXPECT_EQ(core.top(), 0u);
  EXPECT_EQ(core.cursor(), 10u);  // still on screen: it stays
  core.scroll_view(-1);
  EXPECT_EQ(core.top(), 0u);
}

TEST(EditorCore, UndoAcrossAReplaceAllReachesTheOriginal) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "cat and dog\n";
  EditorCore core(text, 0, EditorOptions{});
  EXPECT_EQ(core.replace_all("dog", "wolf"), 1000u);
  EXPECT_EQ(core.text().find("dog"), std::string::npos);
  core.text_end(false);
  EXPECT_EQ(core.line_number(), 1001u);
  EXPECT_TRUE(core.undo());
  EXPECT_EQ(core.text(), text);
  EXPECT_FALSE(core.undo());
  EXPECT_TRUE(core.redo());
  EXPECT_EQ(core.text().find("dog"), std::string::npos);
}

}  // namespace
}  // namespace quill
