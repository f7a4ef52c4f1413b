// Edits that would take the text past the editor's size limit are refused
// whole: the text, the cursor's text and the undo history stay as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/editor/edit_text.hpp"
#include "platform/editor/editor_core.hpp"
#include "support/case_names.hpp"

namespace quill {
namespace {

// Lines of 64 bytes, so that no single line is huge.
std::string filler(std::size_t length) {
  std::string s(length, 'f');
  // Bytes 63, 127 and so on become line feeds.
  for (std::size_t i = 63; i < length; i += 64) s[i] = '\n';
  // Makes the tail start on a line of its own whatever the length. The test for empty is needed
  // because back() on an empty string is undefined.
  if (!s.empty()) s.back() = '\n';
  return s;
}

struct LimitCase {
  const char* name;
  std::size_t room;  // bytes left below the limit
  std::string tail;  // the text ends with this, after the filler
  // Makes the edit; base is where the tail starts.
  std::function<void(EditorCore&, std::size_t base)> edit;
  // As empty stands for a refusal, a case whose edit removes the whole tail cannot be written in
  // this table.
  std::string tail_after;  // empty when the edit is refused
};

std::ostream& operator<<(std::ostream& os, const LimitCase& c) { return os << c.name; }

// Selects count characters from from, by moving right with the selection extending, and leaves the
// cursor at its end.
void select(EditorCore& core, std::size_t from, std::size_t count) {
  core.set_cursor(from);
  for (std::size_t i = 0; i < count; ++i) core.move_right(true);
}

class EditLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(EditLimit, RefusesWholeOrFits) {
  const LimitCase& c = GetParam();
  // Filler and tail together come to the limit less c.room, so the room in each case is exact to
  // the byte.
  const std::size_t base = max_edit_text - c.room - c.tail.size();
  const std::string original = filler(base) + c.tail;
  EditorCore core(original, 0, EditorOptions{});
  c.edit(core, base);
  const std::string text = core.text();
  if (c.tail_after.empty()) {
    EXPECT_TRUE(core.take_refusal());
    // Compared as a bool so that a failure prints only the tail, not the whole text of maximum
    // size.
    EXPECT_TRUE(text == original) << "the text changed: " << text.substr(base);
    EXPECT_FALSE(core.changed());
    // A refused edit must leave no undo step, not even for a part of it such as deleting the
    // selection.
    EXPECT_FALSE(core.undo());
  } else {
    EXPECT_FALSE(core.take_refusal());
    // Stops here on a wrong size, since substr(base) throws if the text is shorter than base.
    ASSERT_EQ(text.size(), base + c.tail_after.size());
    EXPECT_EQ(text.substr(base), c.tail_after);
    // The filler before the tail must be untouched, which the check of the tail alone would not
    // show.
    EXPECT_TRUE(text.compare(0, base, original, 0, base) == 0);
  }
  EXPECT_FALSE(core.take_refusal());  // taken once
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditLimit,
    ::testing::Values(LimitCase{"typing_at_the_limit", 0, "ab",
                                [](EditorCore& e, std::size_t b) {
                                  e.set_cursor(b + 1);
                                  e.type_char('x');
                                },
                                ""},
                      LimitCase{"typing_into_the_last_free_byte", 1, "ab",
                                [](EditorCore& e, std::size_t b) {
                                  e.set_cursor(b + 1);
                                  e.type_char('x');
                                },
                                "axb"},
                      LimitCase{"overwriting_at_the_limit", 0, "ab",
                                [](EditorCore& e, std::size_t b) {
                                  // Switches to overwriting, where x takes the place of a and the
                                  // length stays the same, so no room is needed.
                                  e.toggle_insert_mode();
                                  e.set_cursor(b);
                                  e.type_char('x');
                                },
                                "xb"},
                      LimitCase{"typing_over_a_selection_at_the_limit", 0, "abc",
                                [](EditorCore& e, std::size_t b) {
                                  // Two selected bytes go and one comes, so the text ends one byte
                                  // below the limit.
                                  select(e, b + 1, 2);
                                  e.type_char('x');
                                },
                                "ax"},
                      LimitCase{"new_line_and_its_indent_refused_together", 2, "  ab",
                                [](EditorCore& e, std::size_t b) {
                                  // The new line takes over the two blanks of indent, so it needs
                                  // 1 + 2 = 3 bytes and only 2 are left. The line feed alone would
                                  // fit, but is not put in without its indent.
                                  e.set_cursor(b + 4);
                                  e.new_line();
                                },
                                ""},
                      LimitCase{"new_line_and_its_indent_fit", 3, "  ab",
                                [](EditorCore& e, std::size_t b) {
                                  // The same three bytes with exactly three free: reaching the
                                  // limit is allowed, passing it is not.
                                  e.set_cursor(b + 4);
                                  e.new_line();
                                },
                                "  ab\n  "},
                      LimitCase{"new_line_over_a_selection_at_the_limit", 0, "abc",
                                [](EditorCore& e, std::size_t b) {
                                  // The line feed takes the byte that b gives up, and the line has
                                  // no indent to add.
                                  select(e, b + 1, 1);
                                  e.new_line();
                                },
                                "a\nc"},
                      LimitCase{"block_refused_whole", 2, "ab",
                                [](EditorCore& e, std::size_t b) {
                                  // Three bytes for a room of two: the block is not shortened to
                                  // "xy".
                                  e.set_cursor(b + 1);
                                  e.insert_block("xyz");
                                },
                                ""},
                      LimitCase{"block_filling_the_room", 3, "ab",
                                [](EditorCore& e, std::size_t b) {
                                  e.set_cursor(b + 1);
                                  e.insert_block("xyz");
                                },
                                "axyzb"},
                      LimitCase{"block_over_a_selection_keeps_the_selected_text", 0, "abcd",
                                [](EditorCore& e, std::size_t b) {
                                  // Selecting "bc" frees two bytes but the block needs three. The
                                  // room has to be worked out before the selection is deleted, or
                                  // "bc" would be lost with nothing put in its place.
                                  select(e, b + 1, 2);
                                  e.insert_block("xyz");
                                },
                                ""},
                      LimitCase{"block_over_a_selection_fits", 0, "abcd",
                                [](EditorCore& e, std::size_t b) {
                                  // Two bytes for two: the size is the same before and after.
                                  select(e, b + 1, 2);
                                  e.insert_block("xy");
                                },
                                "axyd"},
                      LimitCase{"replace_selection_refused", 0, "ab",
                                [](EditorCore& e, std::size_t b) {
                                  // The match is the selection that gets replaced; one byte would
                                  // become two with no room left, so the call answers false.
                                  e.find("a", b, false);
                                  EXPECT_FALSE(e.replace_selection("xy"));
                                },
                                ""},
                      LimitCase{"replace_all_refused_whole", 2, "a-a-a",
                                [](EditorCore& e, std::size_t b) {
                                  // Three matches grow by one byte each, 3 in all against a room
                                  // of 2. The first two would fit, yet none is replaced and the
                                  // count is 0. The filler holds no a, so only the tail can match.
                                  e.set_cursor(b);
                                  EXPECT_EQ(e.replace_all("a", "aa"), 0u);
                                },
                                ""},
                      LimitCase{"replace_all_filling_the_room", 3, "a-a-a",
                                [](EditorCore& e, std::size_t b) {
                                  // The same growth of 3 now fills the room exactly.
                                  e.set_cursor(b);
                                  EXPECT_EQ(e.replace_all("a", "aa"), 3u);
                                },
                                "aa-aa-aa"},
                      LimitCase{"replace_all_shrinking_at_the_limit", 0, "ab-ab",
                                [](EditorCore& e, std::size_t b) {
                                  // Each of the two matches gets one byte shorter, so being at the
                                  // limit does not matter.
                                  e.set_cursor(b);
                                  EXPECT_EQ(e.replace_all("ab", "c"), 2u);
                                },
                                "c-c"},
                      LimitCase{"indent_refused_whole", 2, "x\nl1\nl2\nl3",
                                [](EditorCore& e, std::size_t b) {
                                  // The selection runs from the start of "l1" to the end of the
                                  // text: three lines, one tab each, 3 bytes against 2.
                                  // indent_lines still returns true here, so its result does not
                                  // tell whether the text changed; take_refusal does.
                                  e.set_cursor(b + 2);
                                  e.text_end(true);
                                  EXPECT_TRUE(e.indent_lines(false));
                                },
                                ""},
                      LimitCase{"indent_leaves_empty_lines_out_of_the_count", 2, "x\nl1\n\nl3",
                                [](EditorCore& e, std::size_t b) {
                                  // Three lines are selected but the empty one gets no tab, so two
                                  // bytes are enough. Counting it would refuse an edit that fits.
                                  e.set_cursor(b + 2);
                                  e.text_end(true);
                                  EXPECT_TRUE(e.indent_lines(false));
                                },
                                "x\n\tl1\n\n\tl3"},
                      LimitCase{"outdent_at_the_limit", 0, "x\n\tl1\n\tl2",
                                [](EditorCore& e, std::size_t b) {
                                  // With true the leading tabs are taken away, which only shrinks
                                  // the text.
                                  e.set_cursor(b + 2);
                                  e.text_end(true);
                                  EXPECT_TRUE(e.indent_lines(true));
                                },
                                "x\nl1\nl2"}),
    test_cases::ByName{});

// Undo and redo only go back to texts that were there before, so they are
// never refused, even right at the limit.
TEST(EditLimitHistory, UndoAndRedoAtTheLimit) {
  const std::string original = filler(max_edit_text - 4) + "abcd";
  EditorCore core(original, 0, EditorOptions{});
  // Selects "bc", the middle of the tail; the text is exactly at the limit.
  select(core, max_edit_text - 3, 2);
  // Deleting and inserting are two separate calls and make two undo steps, which is why undo and
  // redo are each called twice below.
  core.delete_selection();
  core.insert_block("xy");
  ASSERT_EQ(core.size(), max_edit_text);
  // The refused character must add no step and must not disturb the two already there, or the
  // undos below would not get back to the original.
  core.type_char('z');
  EXPECT_TRUE(core.take_refusal());
  EXPECT_TRUE(core.undo());
  EXPECT_TRUE(core.undo());
  EXPECT_TRUE(core.text() == original);
  // Each redo brings back a text that fitted before: first the deletion, then "xy", which fills
  // the text to the limit again.
  EXPECT_TRUE(core.redo());
  EXPECT_TRUE(core.redo());
  EXPECT_EQ(core.text().substr(max_edit_text - 4), "axyd");
  // Neither undo nor redo may leave a refusal behind, as the next caller would take it for its
  // own.
  EXPECT_FALSE(core.take_refusal());
}

}  // namespace
}  // namespace quill
