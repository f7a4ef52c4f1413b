#include "word_search.hpp"

#include <string>
#include <utility>
#include <vector>

#include "platform/editor/edit_text.hpp"
#include "platform/screen/console.hpp"
#include "runo.hpp"
#include "token_rules.hpp"
#include "tools/status.hpp"
#include "utilpred.hpp"

namespace quill {

namespace {

constexpr int search_style_exact = 1;
constexpr int search_style_fuzzy = 2;

// The editor over a matching note, read only in effect: whatever the user
// does there is dropped.
void show_match(Console& console, std::string text) {
  set_status_text(console.screen(), " Press F10 to view each match ...");
  EditRequest request;
  request.text = std::move(text);
  request.start_pos = 0;
  request.help_file = help_file_name;
  request.edit_mode = 1;
  request.auto_indent = 1;
  request.insert_mode = 1;
  request.text_mode = 1;
  (void)edit_text(console, request);
}

// Every record of every chain, in the database's order, one text in memory
// at a time; visit may run the editor between two records.
template <class Visit>
void walk_notes(RecordDatabase& dba, Visit&& visit) {
  ChainList chains = dba.list_chains();
  while (const auto chain = chains.next()) {
    auto records = dba.list_chain_records(*chain);
    if (!records) continue;
    while (auto record = records->next()) visit(std::move(record->text));
  }
}

void exact_search(Console& console, RecordDatabase& dba, std::string_view word) {
  set_status_text(console.screen(), " Searching ...");
  console.present();  // the walk reads no key, so show the status before it
  walk_notes(dba, [&](std::string text) {
    if (word_in_text(text, word)) show_match(console, std::move(text));
  });
}

void fuzzy_search(Console& console, RecordDatabase& dba, std::string_view word) {
  set_status_text(console.screen(), " Searching ... ");
  console.present();
  const int threshold = fuzzy_threshold(word);
  const PositionalMatcher matcher(word);
  // A token shorter than the threshold agrees in fewer positions than it.
  const std::size_t shortest = std::size_t(threshold);
  walk_notes(dba, [&](std::string text) {
    const char* const text_end = text.data() + text.size();
    for_each_token(
        text,
        [&](std::string_view token) {
          if (matcher.agreements(token, text_end) == threshold) show_match(console, text);
        },
        shortest);
  });
}

}  // namespace

void search_notes(Console& console, RecordDatabase& dba) {
  Screen& screen = console.screen();
  set_status_text(screen, " F10 - Enter word");
  const auto word = prompt_box(console, "What word are you looking for? ");
  if (!word) return;
  set_status_text(screen, " Select search method ...");
  screen.select_window(main_window);
  set_status_text(screen, " Use cursor keys & <Enter>");
  const std::vector<std::string> styles{" Exact match ", " Fuzzy search "};
  const int style = centred_menu(console, menu_rows, menu_attr, menu_attr, styles, " Search Style ").value_or(0);
  if (style == search_style_exact)
    exact_search(console, dba, *word);
  else if (style == search_style_fuzzy)
    fuzzy_search(console, dba, *word);
}

}  // namespace quill
