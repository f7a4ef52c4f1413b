#include "word_search.hpp"

#include <string>
#include <utility>
#include <vector>

#include "note_editing.hpp"
#include "platform/editor/edit_text.hpp"
#include "platform/screen/console.hpp"
#include "token_rules.hpp"
#include "tools/fixed_layout.hpp"
#include "tools/status.hpp"
#include "utilpred.hpp"

namespace quill {

namespace {

constexpr int search_style_exact = 1;
constexpr int search_style_fuzzy = 2;

// A matching note the editor cannot take (an earlier version stored it):
// the user is told, and the search goes on with the next match.
void say_match_too_long(Console& console) {
  message_box(console, " Too long to show ",
              {"A note that holds the word is over 64 MiB, too long to show;",
               "it stays as it is. From the shell, quillery --print NAME",
               "gives its text. Any key goes on to the next match."});
}

// The editor over a matching note, read only in effect: whatever the user
// does there is dropped. Its find prompt starts with the search word. False
// when the user ended the search there (Alt-X): no further match is shown.
bool show_match(Console& console, std::string text, std::string_view word, EditorMemory& editor) {
  set_status_text(console.screen(), " Press F10 to view each match ...");
  if (text.size() > max_edit_text) {
    say_match_too_long(console);
    return true;
  }
  EditRequest request;
  request.text = std::move(text);
  request.start_pos = 0;
  request.help_file = help_file_name;
  request.edit_mode = 1;
  request.auto_indent = 1;
  request.insert_mode = 1;
  request.text_mode = 1;
  request.find_text = std::string(word);
  request.memory = &editor;
  request.offers_stop = true;
  return edit_text(console, request).status != 2;
}

// Every record of every chain, in the database's order. The walk applies
// the test to each text where the database holds it and copies only the
// texts that pass; show may run the editor between two of them, and ends
// the walk by returning false.
template <class Show>
void walk_notes(RecordDatabase& dba, const RecordTest& test, Show&& show) {
  ChainList chains = dba.list_chains();
  while (const auto chain = chains.next()) {
    auto records = dba.list_chain_records(*chain, test);
    if (!records) continue;
    while (auto record = records->next())
      if (!show(std::move(*record))) return;
  }
}

void exact_search(Console& console, RecordDatabase& dba, std::string_view word,
                  EditorMemory& editor) {
  set_status_text(console.screen(), " Searching ...");
  console.present();  // the walk reads no key, so show the status before it
  // A note is shown once, however often the word occurs in it.
  const RecordTest test = [word](std::string_view text) {
    return word_in_text(text, word) ? 1 : 0;
  };
  walk_notes(dba, test, [&](ChainRecord record) {
    return show_match(console, std::move(record.text), word, editor);
  });
}

void fuzzy_search(Console& console, RecordDatabase& dba, std::string_view word,
                  EditorMemory& editor) {
  set_status_text(console.screen(), " Searching ... ");
  console.present();
  const FuzzyCounter counter(word);
  // The walk ends before the counter goes.
  const RecordTest test = [&counter](std::string_view text) { return counter.passes(text); };
  // The note is shown once for every token of it that passes, in a row.
  walk_notes(dba, test, [&](ChainRecord record) {
    // Too long to show, it is told of once, not once for every token.
    if (record.text.size() > max_edit_text) record.passes = 1;
    for (int shown = 1; shown < record.passes; ++shown)
      if (!show_match(console, record.text, word, editor)) return false;
    return show_match(console, std::move(record.text), word, editor);
  });
}

}  // namespace

void search_notes(Console& console, RecordDatabase& dba, EditorMemory& editor) {
  Screen& screen = console.screen();
  set_status_text(screen, " F10 - Enter word");
  const auto word = prompt_box(console, "What word are you looking for? ");
  if (!word) return;
  set_status_text(screen, " Select search method ...");
  screen.select_window(main_window);
  set_status_text(screen, " Use cursor keys & <Enter>");
  const std::vector<std::string> styles{" Exact match ", " Fuzzy search "};
  const int style =
      centred_menu(console, menu_rows, menu_attr, menu_attr, styles, " Search Style ").value_or(0);
  if (style == search_style_exact)
    exact_search(console, dba, *word, editor);
  else if (style == search_style_fuzzy)
    fuzzy_search(console, dba, *word, editor);
}

}  // namespace quill
