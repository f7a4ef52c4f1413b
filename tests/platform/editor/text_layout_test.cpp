// Screen rows: where wrapped lines break, the columns of positions in a row
// and walking up and down row by row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/editor/text_layout.hpp"

namespace quill {
namespace {

// All rows of a text, from the top, by next_row.
std::vector<TextRow> all_rows(const TextLayout& layout) {
  // Starting with the row at 0 gives even an empty text one row, which the cursor needs.
  std::vector<TextRow> rows{layout.row_from(0)};
  while (auto next = layout.next_row(rows.back())) rows.push_back(*next);
  return rows;
}

struct BreakCase {
  const char* name;
  std::string text;
  int width;
  bool wrap;
  // Each row is its start, its end (exclusive) and whether it is the last row of its line. The
  // line feed belongs to no row: "ab\ncd" gives 0..2 and 3..5, while a wrapped row starts right
  // where the one before ended.
  std::vector<TextRow> rows;
};

std::ostream& operator<<(std::ostream& os, const BreakCase& c) { return os << c.name; }

class RowBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(RowBreaks, FromTheTop) {
  const auto& c = GetParam();
  GapBuffer text(c.text);
  TextLayout layout(text, c.width, 4, c.wrap);
  const auto rows = all_rows(layout);
  // Must stop the test on a mismatch, as the loop indexes the expected rows by the same i.
  ASSERT_EQ(rows.size(), c.rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], c.rows[i]) << "row " << i << ": " << rows[i].start << ".." << rows[i].end;
    // Walking back gives the same rows.
    if (i > 0) {
      EXPECT_EQ(layout.prev_row(rows[i]), rows[i - 1]) << "row " << i;
    }
  }
  EXPECT_FALSE(layout.prev_row(rows.front()));
}

// In "one two three" at width 10 the row could hold "one two th", but it breaks after the blank at
// 7, giving 0..8 and 8..13. Tab stops are 4 apart: in "a\tbcdef" at width 6 the tab reaches column
// 4, b and c fill the row, d does not fit, and the break falls after the tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowBreaks,
    ::testing::Values(
        BreakCase{"empty_text", "", 10, true, {{0, 0, true}}},
        BreakCase{"short_lines", "ab\ncd", 10, true, {{0, 2, true}, {3, 5, true}}},
        BreakCase{"trailing_line_feed", "ab\n", 10, true, {{0, 2, true}, {3, 3, true}}},
        BreakCase{"break_after_last_blank", "one two three", 10, true,
                  {{0, 8, false}, {8, 13, true}}},
        BreakCase{"word_longer_than_the_row", "abcdefghijkl", 5, true,
                  {{0, 5, false}, {5, 10, false}, {10, 12, true}}},
        BreakCase{"full_row_leaves_a_row_for_the_cursor", "abcde\nx", 5, true,
                  {{0, 5, false}, {5, 5, true}, {6, 7, true}}},
        BreakCase{"blanks_stay_at_the_row_end", "ab   cd", 4, true,
                  {{0, 4, false}, {4, 7, true}}},
        BreakCase{"tab_counts_to_its_stop", "a\tbcdef", 6, true,
                  {{0, 2, false}, {2, 7, true}}},
        BreakCase{"tab_past_the_edge_ends_the_row_at_the_edge", "abcde\tf", 6, true,
                  {{0, 6, false}, {6, 7, true}}},
        BreakCase{"tab_past_the_edge_after_a_blank_still_ends_the_row", "ab cde\tf", 7, true,
                  {{0, 7, false}, {7, 8, true}}},
        BreakCase{"tab_reaching_the_edge_exactly", "abcd\tef", 8, true,
                  {{0, 5, false}, {5, 7, true}}},
        BreakCase{"tab_ending_a_full_line", "abcde\t\nx", 6, true,
                  {{0, 6, false}, {6, 6, true}, {7, 8, true}}},
        BreakCase{"no_wrap_one_row_a_line", "abcdefghijkl\nx", 5, false,
                  {{0, 12, true}, {13, 14, true}}}));

TEST(TextLayout, ColumnsAndPositionsInARow) {
  GapBuffer text("a\tbc\tx");
  TextLayout layout(text, 40, 4, true);
  const TextRow row = layout.row_from(0);
  // The first tab runs from column 1 to 4, the second from 6 to 8, which is why x stands at column
  // 8.
  const std::vector<int> columns = {0, 1, 4, 5, 6, 8};  // of positions 0..5
  for (std::size_t p = 0; p < columns.size(); ++p)
    EXPECT_EQ(layout.column_in_row(row, p), columns[p]) << p;
  EXPECT_EQ(layout.column_in_row(row, 6), 9);  // the line's end
  EXPECT_EQ(layout.pos_at_column(row, 0), 0u);
  EXPECT_EQ(layout.pos_at_column(row, 2), 1u);  // inside the tab: before it
  EXPECT_EQ(layout.pos_at_column(row, 4), 2u);
  // Column 7 lies inside the second tab, so the answer is the tab's own position.
  EXPECT_EQ(layout.pos_at_column(row, 7), 4u);
  EXPECT_EQ(layout.pos_at_column(row, 50), 6u);
  EXPECT_EQ(layout.render(row, 0, 40), "a   bc  x");
  // Columns 3 to 6 cut through both tabs; each shows as the one blank that is in view.
  EXPECT_EQ(layout.render(row, 3, 4), " bc ");
}

TEST(TextLayout, CursorInAWrappedRowNeverReachesItsEnd) {
  GapBuffer text("one two three");
  TextLayout layout(text, 10, 8, true);
  const TextRow first = layout.row_from(0);
  // The first row is 0..8 and its line goes on, so position 8 already belongs to the second row;
  // the last place for the cursor here is 7.
  EXPECT_EQ(layout.pos_at_column(first, 50), 7u);  // the blank, not the next row's start
  EXPECT_EQ(layout.row_at(8), layout.row_from(8));
  EXPECT_EQ(layout.row_at(7), first);
  // 13 is the end of the text, past the last character, and still belongs to the last row.
  EXPECT_EQ(layout.row_at(13).start, 8u);
}

}  // namespace
}  // namespace quill
