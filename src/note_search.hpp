// The word search over every note, as the SEARCH workflow of the screens and
// the command line's --search share it: the record test of each style, the
// walk over every chain in the order the screens show the matches, and the
// command line's report of them, one line of text per matching line.
//
// Exact: a note matches once when one of its tokens equals the word.
// Fuzzy: a note matches once for every token that agrees with the word in
// exactly fuzzy_threshold(word) positions. What a token is: token_rules.hpp.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "note_store.hpp"
#include "platform/storage/record_db.hpp"
#include "token_rules.hpp"

namespace quill {

enum class SearchStyle { exact, fuzzy };

// How letters compare: byte for byte, as the screens' search does, or in
// either case (--ignore-case; token_rules.hpp).
enum class LetterCase { as_given, either };

// One search word and style, and the tests the walk applies with them. The
// word is kept by value, so a rule outlives the text it was made from; the
// record test refers to the rule, which must outlive the walk.
class SearchRule {
 public:
  SearchRule(std::string word, SearchStyle style, LetterCase letters = LetterCase::as_given);
  SearchRule(const SearchRule&) = delete;
  SearchRule& operator=(const SearchRule&) = delete;

  const std::string& word() const { return word_; }
  SearchStyle style() const { return style_; }

  // How many times the screens show a note with this text: 0 or 1 for the
  // exact style, the number of passing tokens for the fuzzy one.
  int passes(std::string_view text) const;
  // passes() as the walk's record test.
  RecordTest record_test() const;

 private:
  std::string word_;  // in lower case for LetterCase::either
  SearchStyle style_;
  LetterCase letters_;
  FuzzyCounter counter_;  // refers to word_
};

// Every record of every chain, in the order the screens show them, with the
// test applied where the database holds each text: only the texts that pass
// are copied, and show(ChainRecord) may do anything between two of them. A
// show that returns a bool ends the walk by returning false.
template <class Show>
void walk_notes(RecordDatabase& dba, const RecordTest& test, Show&& show) {
  ChainList chains = dba.list_chains();
  while (const auto chain = chains.next()) {
    auto records = dba.list_chain_records(*chain, test);
    if (!records) continue;
    while (auto record = records->next()) {
      if constexpr (std::is_void_v<std::invoke_result_t<Show&, ChainRecord>>)
        show(std::move(*record));
      else if (!show(std::move(*record)))
        return;
    }
  }
}

// The search word a UTF-8 argument stands for, as the search prompt takes
// the same text pasted into it: characters as code page 437 bytes (those it
// lacks as their near equivalents or "?"), control characters dropped, a
// tab skipped, the word ended by the first line break, and no longer than
// the prompt's field takes (longest_search_word bytes).
inline constexpr std::size_t longest_search_word = 65533;
std::string search_word_from_utf8(std::string_view utf8);

}  // namespace quill
