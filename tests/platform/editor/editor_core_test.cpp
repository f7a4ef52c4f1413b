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

// Puts an EditorCore through random and scripted edits and compares what it reports with values
// worked out separately: line numbers from a count of line feeds, rows from a newly built
// TextLayout, the text from the string it started with. The random run checks the core after each
// step, then undoes until nothing is left and expects the starting text. The other tests take
// fixed texts through scrolling, replacing and finding, where positions can be counted by hand.
std::size_t lines_before(const std::string& s, std::size_t pos) {
  return std::size_t(std::count(s.begin(), s.begin() + std::ptrdiff_t(pos), '\n')) + 1;
}

struct RandomRun {
  const char* name;
  std::string text;
  bool wrap;
};

const std::string short_lines = "first line\n  indented\n\nlast words here";

// The piece has 31 characters, so the loop stops after 323 of them, at 10013. Wrapped at the 12
// columns used in the random run, that one line fills more than 800 rows.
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
      // Drawn on every step, even for actions that take no shift. Drawing it only where needed
      // would change the whole sequence that follows from the fixed seed.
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
      // Single moves stay near one place, so on steps 0, 500 and so on up to 3500 the cursor
      // jumps. The + 1 lets it land behind the last character, and keeps the divisor above zero
      // when the text is empty.
      if (step % 500 == 0) core.set_cursor(rng() % (core.size() + 1));
      core.ensure_visible();
      const std::string text = core.text();
      ASSERT_LE(core.cursor(), text.size());
      ASSERT_EQ(core.line_number(), lines_before(text, core.cursor())) << "step " << step;
      // The cursor's row is on screen.
      TextRow row = core.layout().row_at(core.top());
      // The view must begin at the start of a row. Were top inside a row, row_at would give a
      // start before it.
      ASSERT_EQ(row.start, core.top()) << "step " << step;
      bool seen = false;
      // Walks down from the top row, at most one screenful. At the end of the text next_row gives
      // nothing, row stays as it is, and the remaining rounds only look at the last row again.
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
    // undo returns false once no step is left, which ends the loop. Steps undone and not redone
    // during the run are already out of the text.
    while (core.undo()) {
    }
    EXPECT_EQ(core.text(), original);
    EXPECT_FALSE(core.changed());
  }
}

// GoogleTest prints a parameter through this operator. Without it a failure would show the bytes
// of the struct instead of its name.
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
  // Each line takes 5 characters with its line feed, so rows start at 0, 5, 10 and so on.
  // Scrolling by one row puts the top at 5, and the cursor at 0 would be above it.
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
  // The text ends in a line feed, so its end stands on an empty line after the 1000 filled ones.
  EXPECT_EQ(core.line_number(), 1001u);
  EXPECT_TRUE(core.undo());
  EXPECT_EQ(core.text(), text);
  // A second undo finds nothing, which shows that the 1000 replacements made up one single step.
  EXPECT_FALSE(core.undo());
  EXPECT_TRUE(core.redo());
  EXPECT_EQ(core.text().find("dog"), std::string::npos);
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// Smart case over every pair of letters code page 437 holds in both cases:
// a needle in lower case finds either case, one with a capital only itself.
TEST(EditorCoreFind, SmartCaseOverTheCodePagesLetterPairs) {
  struct Pair {
    const char* what;
    char upper, lower;
  };
  const Pair pairs[] = {
      {"A/a", 'A', 'a'},           {"Z/z", 'Z', 'z'},           {"C cedilla", '\x80', '\x87'},
      {"U diaeresis", '\x9a', '\x81'}, {"E acute", '\x90', '\x82'}, {"A diaeresis", '\x8e', '\x84'},
      {"A ring", '\x8f', '\x86'},  {"AE", '\x92', '\x91'},      {"O diaeresis", '\x99', '\x94'},
      {"N tilde", '\xa5', '\xa4'},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.what);
    const std::string lower = std::string("jos") + p.lower;
    const std::string upper = std::string("jos") + p.upper;
    // The word with the capital starts at 3, after the dashes and a blank. It has 4 characters and
    // 4 more follow, so the one in lower case starts at 11.
    const std::string text = "-- " + upper + " -- " + lower;
    EditorCore core(text, 0, EditorOptions{});
    EXPECT_EQ(core.find(lower, 0, false), FindResult::found);
    EXPECT_EQ(core.cursor(), 3u);
    EXPECT_EQ(core.find(lower, 4, false), FindResult::found);
    EXPECT_EQ(core.cursor(), 11u);
    // From 4 on only the lower case word is left. The search neither accepts it for a capital nor
    // goes round to the match at 3.
    EXPECT_EQ(core.find(upper, 4, false), FindResult::not_found);
    EXPECT_EQ(core.find(upper, 0, false), FindResult::found);
    EXPECT_EQ(core.cursor(), 3u);
    EXPECT_TRUE(EditorCore::matches(lower, upper));
    EXPECT_FALSE(EditorCore::matches(upper, lower));
  }
  // Letters without a partner in the code page, and signs, match only themselves.
  EditorCore core("\xe1 \xa0 \x9b", 0, EditorOptions{});  // sharp s, a acute, cent
  EXPECT_EQ(core.find("\xa0", 0, false), FindResult::found);
  EXPECT_EQ(core.cursor(), 2u);
  EXPECT_EQ(core.find("A", 0, false), FindResult::not_found);
}

// A match across the gap of the buffer is found in either case too.
TEST(EditorCoreFind, AnyCaseMatchAcrossTheGap) {
  EditorCore core("abcdef", 3, EditorOptions{});
  core.type_char('X');  // the gap now sits after the X
  // Taking the X out again leaves the text as it was but the gap at 3, between c and d, so the
  // match at 2 has one letter on either side.
  core.backspace();
  EXPECT_EQ(core.find("cd", 0, false), FindResult::found);
  EXPECT_EQ(core.cursor(), 2u);
  EditorCore upper("ABCDEF", 3, EditorOptions{});
  upper.type_char('X');
  upper.backspace();
  EXPECT_EQ(upper.find("cd", 0, false), FindResult::found);
  EXPECT_EQ(upper.cursor(), 2u);
}

}  // namespace
}  // namespace quill
