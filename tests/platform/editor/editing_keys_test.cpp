// Editing sequences: a start text and cursor, keys, and the text and cursor
// edit_text gives back after F10.
#include <gtest/gtest.h>

#include <string>

#include "editor_harness.hpp"
#include "support/case_names.hpp"

namespace quill::testing {
namespace {

// One row of the tables below. start and end_pos are byte offsets into text and expected, with a
// line feed or a tab counting as one. In keys, names in angle brackets are special keys and other
// characters are typed as they stand. Rows are filled by position, so one that changes a late
// field must spell out those before it: text_mode 0 is written as 1, 1, 0 at the end.
struct KeyCase {
  const char* name;
  std::string text;
  std::size_t start;
  std::string keys;  // F10 is pressed after them
  std::string expected;
  std::size_t end_pos;
  // These three defaults describe the usual editor: typing inserts, Enter copies the indent and
  // long lines wrap. A 0 turns the behaviour off, and insert_mode 0 means overwriting.
  int insert_mode = 1;
  int auto_indent = 1;
  int text_mode = 1;
};

// GoogleTest prints the parameter of a failed test through this, so the report shows the case's
// name and not a dump of the struct.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }

// Holds no state of its own; it ties the tables to the one test body below.
class EditingKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditingKeys, GiveTextAndCursor) {
  const KeyCase& c = GetParam();
  EditorHarness h;
  EditRequest r = request_for(c.text, c.start);
  r.insert_mode = c.insert_mode;
  r.auto_indent = c.auto_indent;
  r.text_mode = c.text_mode;
  // F10 ends the session, so a row must leave the editor where F10 is taken as that key, with no
  // prompt still waiting for an answer.
  const EditResult result = h.edit(r, c.keys + "<f10>");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.new_text, c.expected);
  EXPECT_EQ(result.end_pos, c.end_pos);
}

// A row holds 78 columns. Fifteen words with their blanks fill 75, and the sixteenth would reach
// 79, so it moves to the next row as a whole.
const std::string long_words = [] {
  std::string s;
  for (int i = 0; i < 20; ++i) s += "aaaa ";
  return s;  // 100 bytes; rows break after byte 75
}();
// With no blank to break at, the word is cut where the row is full.
const std::string long_word(100, 'x');  // rows break at byte 78

// Overwriting replaces bytes within a line but does not eat its line feed: with the cursor before
// the "b" of "ab\ncd", X replaces the b, then Y and Z are inserted, giving "aXYZ\ncd". A start
// beyond the text is pulled back to its end, so 99 in "abc" acts as 3. Typed CP437 characters are
// stored as one byte apiece.
INSTANTIATE_TEST_SUITE_P(
    Typing, EditingKeys,
    ::testing::Values(KeyCase{"into_empty_text", "", 0, "abc", "abc", 3},
                      KeyCase{"insert_in_the_middle", "hello", 2, "XY", "heXYllo", 4},
                      KeyCase{"start_past_the_end_is_the_end", "abc", 99, "X", "abcX", 4},
                      KeyCase{"overwrite", "hello", 1, "EY", "hEYlo", 3, 0},
                      KeyCase{"overwrite_inserts_at_line_end", "ab\ncd", 1, "XYZ", "aXYZ\ncd", 4,
                              0},
                      KeyCase{"ins_switches_to_overwrite", "hello", 0, "<ins>J", "Jello", 1},
                      KeyCase{"ins_twice_is_insert_again", "hello", 0, "<ins><ins>J", "Jhello", 1},
                      KeyCase{"cp437_bytes_typed", "", 0, "<x82><xe1>", "\x82\xe1", 2},
                      KeyCase{"tab_is_one_byte", "ab", 1, "<tab>", "a\tb", 2},
                      KeyCase{"control_keys_insert_nothing", "ab", 1, "<c-o><c-q>", "ab", 1}),
    test_cases::ByName{});

// Enter copies the blanks at the start of the line, but no more of them than stand before the
// cursor. With "    abc" and the cursor at 2, two blanks stay above and two are copied in front of
// the two that move down, so the text keeps its column and the cursor lands at 5. Tabs are copied
// as tabs. Overwrite mode does not make Enter replace a character.
INSTANTIATE_TEST_SUITE_P(
    LinesAndIndent, EditingKeys,
    ::testing::Values(
        KeyCase{"enter_splits", "abcd", 2, "<cr>", "ab\ncd", 3},
        KeyCase{"enter_copies_leading_blanks", "  abc", 4, "<cr>x", "  ab\n  xc", 8},
        KeyCase{"tabs_in_the_indent_are_copied", "\t abc", 5, "<cr>", "\t abc\n\t ", 8},
        KeyCase{"indent_only_up_to_the_cursor", "    abc", 2, "<cr>", "  \n    abc", 5},
        KeyCase{"no_auto_indent", "  abc", 4, "<cr>x", "  ab\nxc", 6, 1, 0},
        KeyCase{"enter_in_overwrite_still_splits", "abcd", 2, "<cr>", "ab\ncd", 3, 0},
        KeyCase{"line_feed_key_is_enter", "ab", 1, "<c-j>", "a\nb", 2}),
    test_cases::ByName{});

// Ctrl-Backspace removes blanks before the cursor together with the word in front of them, but
// stops at a line start; pressed there, it joins the lines. Ctrl-K presses in a row add to the
// clipboard, so two of them followed by a paste bring back "a\nb\n". A cut selection is not part
// of such a run: after cutting "a" out of "ab\ncd", the next Ctrl-K starts anew, and the paste
// gives "b\ncd" and not "ab\ncd".
INSTANTIATE_TEST_SUITE_P(
    Deleting, EditingKeys,
    ::testing::Values(
        KeyCase{"backspace", "abc", 2, "<bs>", "ac", 1},
        KeyCase{"backspace_joins_lines", "ab\ncd", 3, "<bs>", "abcd", 2},
        KeyCase{"backspace_at_start_does_nothing", "ab", 0, "<bs>", "ab", 0},
        KeyCase{"del", "abc", 1, "<del>", "ac", 1},
        KeyCase{"del_joins_lines", "ab\ncd", 2, "<del>", "abcd", 2},
        KeyCase{"del_at_end_does_nothing", "abc", 3, "<del>", "abc", 3},
        KeyCase{"ctrl_backspace_takes_a_word", "one two three", 13, "<c-bs>", "one two ", 8},
        KeyCase{"ctrl_backspace_takes_word_and_blanks", "one two  ", 9, "<c-bs>", "one ", 4},
        KeyCase{"ctrl_backspace_stops_at_line_start", "ab\n  cd", 7, "<c-bs><c-bs>", "ab\n", 3},
        KeyCase{"ctrl_backspace_at_line_start_joins", "ab\ncd", 3, "<c-bs>", "abcd", 2},
        KeyCase{"ctrl_del_takes_word_right", "one two", 0, "<c-del>", "two", 0},
        KeyCase{"ctrl_k_deletes_the_line", "a\nb\nc", 2, "<c-k>", "a\nc", 2},
        KeyCase{"ctrl_k_on_the_last_line", "a\nb", 3, "<c-k>", "a\n", 2},
        KeyCase{"ctrl_k_lines_gather_in_the_clipboard", "a\nb\nc\n", 0, "<c-k><c-k><down><c-v>",
                "c\na\nb\n", 6},
        KeyCase{"ctrl_k_cuts_a_selection_as_nano_does", "ab\ncd\nef", 1,
                "<s-down><c-k><c-end><c-v>", "ad\nefb\nc", 8},
        KeyCase{"ctrl_k_after_a_cut_selection_starts_afresh", "ab\ncd", 0,
                "<s-right><c-k><c-k><c-v>", "b\ncd", 2}),
    test_cases::ByName{});

// Home goes to the first non-blank and, pressed there, to the line start. Up and Down aim for the
// original column even after a shorter line: from column 5 through "ab" the cursor comes back to
// column 5, offset 15, and X leaves it at 16. Columns count a tab at its full width, so going up
// to column 4 under an eight-wide tab stops before the tab, while column 9 lies after the x behind
// it. A line number past the end means the last line.
INSTANTIATE_TEST_SUITE_P(
    Movement, EditingKeys,
    ::testing::Values(
        KeyCase{"home_and_end", "abc\ndef", 5, "<home>X<end>Y", "abc\nXdefY", 9},
        KeyCase{"home_goes_to_the_first_non_blank", "  \tab", 5, "<home>X", "  \tXab", 4},
        KeyCase{"home_again_goes_to_the_line_start", "  ab", 4, "<home><home>X", "X  ab", 1},
        KeyCase{"home_from_the_start_goes_to_the_indent", "  ab", 0, "<home>X", "  Xab", 3},
        KeyCase{"home_inside_the_indent_goes_to_its_end", "    ab", 1, "<home>X", "    Xab", 5},
        KeyCase{"home_on_a_blank_line_goes_to_its_start", "x\n   ", 4, "<home>X", "x\nX   ", 3},
        KeyCase{"shift_home_selects_from_the_indent", "  abc", 5, "<s-home><del>", "  ", 2},
        KeyCase{"start_and_end_of_text", "abc\ndef", 5, "<c-end>Z<c-home>A", "Aabc\ndefZ", 1},
        KeyCase{"ctrl_pgup_pgdn_also", "abc\ndef", 5, "<c-pgdn>Z<c-pgup>A", "Aabc\ndefZ", 1},
        KeyCase{"left_at_start_stays", "ab", 0, "<left>X", "Xab", 1},
        KeyCase{"right_at_end_stays", "ab", 2, "<right>X", "abX", 3},
        KeyCase{"right_crosses_the_line_end", "ab\ncd", 2, "<right>X", "ab\nXcd", 4},
        KeyCase{"down_keeps_the_column", "abcdef\nab\nabcdef", 5, "<down><down>X",
                "abcdef\nab\nabcdeXf", 16},
        KeyCase{"up_on_first_row_stays", "abc\ndef", 1, "<up>X", "aXbc\ndef", 2},
        KeyCase{"down_on_last_row_stays", "abc\ndef", 5, "<down>X", "abc\ndXef", 6},
        KeyCase{"up_into_a_tab_stops_before_it", "\tx\nabcdefghij", 7, "<up>X", "X\tx\nabcdefghij",
                1},
        KeyCase{"up_past_a_tab", "\tx\nabcdefghij", 12, "<up>X", "\txX\nabcdefghij", 3},
        KeyCase{"ctrl_down_scrolls_without_moving", "a\nb\nc", 2, "<c-down>X", "a\nXb\nc", 3},
        KeyCase{"word_right", "one two three", 0, "<c-right><c-right>X", "one two Xthree", 9},
        KeyCase{"word_left", "one two three", 13, "<c-left><c-left>X", "one Xtwo three", 5},
        KeyCase{"word_right_crosses_lines", "one\n  two", 0, "<c-right>X", "one\n  Xtwo", 7},
        KeyCase{"go_to_line", "a\nb\nc", 0, "<c-g>3<cr>X", "a\nb\nXc", 5},
        KeyCase{"go_to_line_past_the_end", "a\nb\nc", 0, "<c-g>99<cr>X", "a\nb\nXc", 5},
        KeyCase{"go_to_line_rejects_words", "a\nb", 1, "<c-g>x<cr>X", "aX\nb", 2},
        KeyCase{"go_to_line_esc", "a\nb", 1, "<c-g>2<esc>X", "aX\nb", 2}),
    test_cases::ByName{});

// The offsets follow from the breaks at 75 and 78. Down from offset 2 of long_words lands at 75 +
// 2 = 77, and the typed X makes it 78. End stops at 74 in a wrapped row, because offset 75 already
// belongs to the next one; a second End goes on to the line's end at 100. With text_mode 0 a line
// is a single row, so Down from offset 3 of the lone long_word has nowhere to go.
INSTANTIATE_TEST_SUITE_P(
    WrappedRows, EditingKeys,
    ::testing::Values(KeyCase{"down_goes_to_the_next_screen_row", long_words, 2, "<down>X",
                              long_words.substr(0, 77) + "X" + long_words.substr(77), 78},
                      KeyCase{"up_from_the_second_row", long_words, 80, "<up>X",
                              long_words.substr(0, 5) + "X" + long_words.substr(5), 6},
                      KeyCase{"long_word_breaks_at_the_edge", long_word, 3, "<down>X",
                              long_word.substr(0, 81) + "X" + long_word.substr(81), 82},
                      KeyCase{"end_goes_to_the_row_end_first", long_words + "\nz", 0, "<end>X",
                              long_words.substr(0, 74) + "X" + long_words.substr(74) + "\nz", 75},
                      KeyCase{"end_again_goes_to_the_line_end", long_words + "\nz", 0,
                              "<end><end>X", long_words + "X\nz", 101},
                      KeyCase{"end_on_the_last_row_goes_to_the_line_end", long_words + "\nz", 80,
                              "<end>X", long_words + "X\nz", 101},
                      KeyCase{"home_goes_to_the_row_start_first", long_words, 80, "<home>X",
                              long_words.substr(0, 75) + "X" + long_words.substr(75), 76},
                      KeyCase{"home_again_goes_to_the_line_start", long_words, 80, "<home><home>X",
                              "X" + long_words, 1},
                      KeyCase{"home_in_an_indent_wider_than_a_row", std::string(100, ' ') + "x",
                              101, "<home><home>X", "X" + std::string(100, ' ') + "x", 1},
                      KeyCase{"end_in_a_long_word_goes_to_the_row_edge", long_word, 2, "<end>X",
                              long_word.substr(0, 77) + "X" + long_word.substr(77), 78},
                      KeyCase{"without_wrap_down_goes_to_the_next_line", long_word + "\nb", 90,
                              "<down>X", long_word + "\nbX", 103, 1, 1, 0},
                      KeyCase{"without_wrap_one_row_per_line", long_word, 3, "<down>X",
                              "xxxX" + long_word.substr(3), 4, 1, 1, 0}),
    test_cases::ByName{});

// Tab indents when the selection spans lines, but replaces a selection within one line. A line the
// selection merely touches at its start is left out: two Shift-Downs from "a" end before "c",
// which stays unindented. The selection outlives the indenting, so a second Tab indents again.
// Shift-Tab takes one tab or up to eight blanks from a line, leaving two of ten. Indenting several
// lines is a single undo step.
INSTANTIATE_TEST_SUITE_P(
    Blocks, EditingKeys,
    ::testing::Values(
        KeyCase{"typing_replaces_the_selection", "hello world", 0, "<s-right><s-right>X",
                "Xllo world", 1},
        KeyCase{"shift_end_and_del", "hello\nworld", 1, "<s-end><del>", "h\nworld", 1},
        KeyCase{"selection_over_lines", "ab\ncd\nef", 1, "<s-down><s-down><del>", "af", 1},
        KeyCase{"backspace_deletes_the_selection", "abcdef", 4, "<s-left><s-left><bs>", "abef", 2},
        KeyCase{"enter_replaces_the_selection", "abcdef", 1, "<s-right><s-right><cr>", "a\ndef", 2},
        KeyCase{"copy_and_paste", "abc", 0, "<s-right><s-right><c-c><end><c-v>", "abcab", 5},
        KeyCase{"ctrl_ins_and_shift_ins", "abc", 0, "<s-right><c-ins><end><c-v>", "abca", 4},
        KeyCase{"cut_and_paste", "abc def", 0, "<s-c-right><c-x><end><c-v>", "defabc ", 7},
        KeyCase{"paste_replaces_a_selection", "abc", 0, "<s-right><c-c><c-end><s-left><c-v>", "aba",
                3},
        KeyCase{"f4_marks_without_shift", "abcdef", 0, "<f4><right><right><right><c-x>", "def", 0},
        KeyCase{"f4_again_ends_the_mark", "abcdef", 0, "<f4><right><f4><right>X", "abXcdef", 3},
        KeyCase{"plain_movement_drops_the_selection", "abc", 0, "<s-right><right><del>", "ab", 2},
        KeyCase{"select_all_and_delete", "abc\ndef", 2, "<c-a><del>", "", 0},
        KeyCase{"cut_without_selection_does_nothing", "abc", 1, "<c-x>", "abc", 1},
        KeyCase{"tab_indents_the_selected_lines", "a\nb\nc", 0, "<s-down><s-down><tab>",
                "\ta\n\tb\nc", 6},
        KeyCase{"tab_leaves_empty_lines_empty", "a\n\nb", 0, "<s-c-end><tab>", "\ta\n\n\tb", 6},
        KeyCase{"tab_twice_indents_twice", "a\nb", 0, "<s-c-end><tab><tab>", "\t\ta\n\t\tb", 7},
        KeyCase{"shift_tab_takes_a_tab_or_blanks", "\ta\n    b\n  c", 0, "<s-c-end><s-tab>",
                "a\nb\nc", 5},
        KeyCase{"shift_tab_takes_at_most_a_tab_width", "          a\nb", 0, "<s-c-end><s-tab>",
                "  a\nb", 5},
        KeyCase{"tab_over_part_of_a_line_replaces_it", "abc", 0, "<s-right><tab>", "\tbc", 1},
        KeyCase{"shift_tab_without_selection_does_nothing", "  a", 2, "<s-tab>", "  a", 2},
        KeyCase{"indent_undone_in_one_step", "a\nb", 0, "<s-down><s-end><tab><c-z>", "a\nb", 3},
        KeyCase{"ctrl_u_pastes_like_nano", "a\nb\n", 0, "<c-k><down><c-u>", "b\na\n", 4},
        KeyCase{"paste_with_empty_clipboard_does_nothing", "abc", 1, "<c-v>", "abc", 1}),
    test_cases::ByName{});

// A match is selected with the cursor at its start, which is why a following X replaces it and
// <right>X lands after its first character. Searching again for the same text moves past the
// selected match; a different text may match right there. A search without capitals takes either
// case. The prompt opens with the last search: typing replaces it, while a movement key or
// Backspace edits it. Replacing runs from the cursor to the end without wrapping and goes on
// behind the inserted text, so "a" to "aa" cannot find its own result.
INSTANTIATE_TEST_SUITE_P(
    FindAndReplace, EditingKeys,
    ::testing::Values(
        KeyCase{"find_selects_then_f3_goes_on", "one two one", 0, "<c-f>one<cr><f3>X", "one two X",
                9},
        KeyCase{"ctrl_w_finds_like_nano", "one two", 0, "<c-w>two<cr>X", "one X", 5},
        KeyCase{"ctrl_l_finds_again", "ab ab ab", 0, "<c-f>ab<cr><c-l><c-l>X", "ab ab X", 7},
        KeyCase{"find_starts_at_the_cursor", "abc abc", 4, "<c-f>abc<cr><right>X", "abc aXbc", 6},
        KeyCase{"find_wraps_to_the_start", "abc abc", 5, "<c-f>abc<cr>", "abc abc", 0},
        KeyCase{"find_in_lower_case_finds_either_case", "xx Abc abc", 0, "<c-f>abc<cr>",
                "xx Abc abc", 3},
        KeyCase{"find_with_a_capital_is_exact", "abc ABC Abc", 0, "<c-f>Abc<cr>", "abc ABC Abc", 8},
        KeyCase{"find_again_with_either_case", "ab AB aB", 0, "<c-f>ab<cr><f3><f3>X", "ab AB X", 7},
        KeyCase{"find_not_found_keeps_the_cursor", "abc", 1, "<c-f>zz<cr>", "abc", 1},
        KeyCase{"esc_in_the_prompt_only_cancels", "abc", 1, "<c-f>b<esc>X", "aXbc", 2},
        KeyCase{"find_crosses_line_feeds", "ab\ncd", 0, "<c-f><c-v><cr>", "ab\ncd", 0},
        KeyCase{"backspace_in_the_prompt", "abc bd", 0, "<c-f>bcx<bs><bs><cr>X", "aXc bd", 2},
        KeyCase{"prompt_left_and_insert", "xabc abd", 0, "<c-f>ac<left>b<cr>X", "xX abd", 2},
        KeyCase{"prompt_home_and_end", "ab xaby", 0, "<c-f>ab<home>x<end>y<cr>X", "ab X", 4},
        KeyCase{"prompt_del_under_the_cursor", "ab ac", 0, "<c-f>abc<left><left><del><cr>X", "ab X",
                4},
        KeyCase{"prompt_right_stops_at_the_end", "ab", 0, "<c-f>b<right><right>x<cr>", "ab", 0},
        KeyCase{"prompt_left_keeps_the_last_search", "ab cab", 1, "<c-f>ab<cr><c-f><home>c<cr>X",
                "ab X", 4},
        KeyCase{"typing_replaces_the_last_search", "ab cd ab cd", 0, "<c-f>ab<cr><c-f>cd<cr>X",
                "ab X ab cd", 4},
        KeyCase{"enter_takes_the_last_search", "ab ab", 0, "<c-f>ab<cr><right><c-f><cr>X", "ab X",
                4},
        KeyCase{"find_from_a_found_match_goes_on", "ab ab ab", 0, "<c-f>ab<cr><c-f><cr>X",
                "ab X ab", 4},
        KeyCase{"find_of_another_text_from_a_match_may_start_there", "abc x", 0,
                "<c-f>abc<cr><c-f>ab<cr>X", "Xc x", 1},
        KeyCase{"find_only_match_stays_on_it", "x ab", 2, "<c-f>ab<cr><c-f><cr>X", "x X", 3},
        KeyCase{"backspace_edits_the_last_search", "abc ab", 0, "<c-f>abc<cr><right><c-f><bs><cr>X",
                "abc X", 5},
        KeyCase{"replace_yes_and_no", "a b a b a", 0, "<c-r>a<cr>X<cr>yny", "X b a b X", 9},
        KeyCase{"replace_all", "aa x aa", 0, "<c-r>aa<cr>b<cr>a", "b x b", 5},
        KeyCase{"replace_all_in_lower_case_takes_either_case", "Ab ab AB", 0, "<c-r>ab<cr>x<cr>a",
                "x x x", 5},
        KeyCase{"replace_with_a_capital_is_exact", "Ab ab AB", 0, "<c-r>Ab<cr>x<cr>a", "x ab AB", 1},
        KeyCase{"replace_all_from_the_cursor_on", "aa x aa", 2, "<c-r>aa<cr>b<cr>a", "aa x b", 6},
        KeyCase{"replacement_holding_the_needle", "a a", 0, "<c-r>a<cr>aa<cr>yy", "aa aa", 5},
        KeyCase{"replace_stops_at_esc", "a a a", 0, "<c-r>a<cr>b<cr>y<esc>", "b a a", 2},
        KeyCase{"replace_with_nothing", "a-b-c", 0, "<c-r>-<cr><cr>a", "abc", 2},
        KeyCase{"replace_undone_in_one_step", "aa x aa", 0, "<c-r>aa<cr>b<cr>yy<c-z>", "aa x aa",
                0},
        KeyCase{"replace_all_undone_in_one_step", "aa aa aa", 0, "<c-r>aa<cr>b<cr>a<c-z>",
                "aa aa aa", 0}),
    test_cases::ByName{});

// Typing is undone by words: after " one two" the first undo removes " two" and leaves the cursor
// at 8. Backspaces in a row form one step, so after d and two of them, two undos reach "abc" and
// one redo gives "abcd". An undo brings back the cursor as well as the text, and with no steps
// left it does nothing, which lets rows press it more often than needed. The mixed session has ten
// undos to spend, so keys added to it may call for more.
INSTANTIATE_TEST_SUITE_P(
    UndoRedo, EditingKeys,
    ::testing::Values(
        KeyCase{"undo_typing_word_by_word", "base", 4, " one two<c-z>", "base one", 8},
        KeyCase{"undo_back_to_the_original", "base", 4, " one two<c-z><c-z><c-z><c-z>", "base", 4},
        KeyCase{"undo_then_redo", "abc", 3, "d<bs><bs><c-z><c-z><c-y>", "abcd", 4},
        KeyCase{"redo_after_full_undo", "x", 1, "yz<c-z><c-y><c-y>", "xyz", 3},
        KeyCase{"new_edit_ends_redo", "a", 1, "b<c-z>c<c-y>", "ac", 2},
        KeyCase{"alt_backspace_undoes", "x", 1, "y<a-bs>", "x", 1},
        KeyCase{"alt_u_undoes_and_alt_e_redoes", "x", 1, "yz<a-u><a-e><a-u>", "x", 1},
        KeyCase{"undo_a_deleted_line", "a\nb", 0, "<c-k><c-z>", "a\nb", 0},
        KeyCase{"undo_overwrite", "hello", 0, "J<c-z>", "hello", 0, 0},
        KeyCase{"undo_cut", "abc", 0, "<s-right><s-right><c-x><c-z>", "abc", 2},
        KeyCase{"undo_enter_with_indent", "  ab", 3, "<cr><c-z>", "  ab", 3},
        KeyCase{"undo_a_mixed_session", "one\ntwo", 2,
                "X<cr><bs><del><c-k>abc<s-left><bs><c-bs><c-z><c-z><c-z><c-z><c-z><c-z><c-z>"
                "<c-z><c-z><c-z>",
                "one\ntwo", 2}),
    test_cases::ByName{});

}  // namespace
}  // namespace quill::testing
