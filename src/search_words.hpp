// --search with several words: a note matches when it holds every word,
// each by the rule of its style (note_search.hpp), and its report prints the
// lines where any of them matches. With one word this is the screens'
// search exactly, through the same record test.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "note_search.hpp"
#include "note_store.hpp"

namespace quill {

class SearchWords {
 public:
  // words: at least one, each as search_word_from_utf8 gives it.
  SearchWords(const std::vector<std::string>& words, SearchStyle style,
              LetterCase letters = LetterCase::as_given);

  std::size_t size() const { return rules_.size(); }
  const SearchRule& rule(std::size_t i) const { return *rules_[i]; }

  // Whether a note's text matches: every word passes it. With one word the
  // rule's own count (how often the screens show the note).
  int passes(std::string_view text) const;
  // Whether a line of a matching note is reported: some word passes it.
  bool any_passes(std::string_view line) const;
  // passes() as the walk's record test; refers to this, which must outlive
  // the walk.
  RecordTest record_test() const;

 private:
  std::vector<std::unique_ptr<SearchRule>> rules_;
};

// What --search prints.
enum class SearchReport {
  lines,  // NAME:LINE:TEXT for each line with a matching token
  names,  // each matching note's name, once
};

// What ends a name: ":" before the line number and a line feed after a name
// alone, or a NUL byte in both places (--null), so that a name holding any
// character can be told from what follows.
enum class NameEnd { usual, nul };

// Walks every note with the words, in the screens' order, and writes each
// match to out: for every line (counted from 1) of a matching note where
// some word passes, once however many do, "NAME:LINE:TEXT"; or with
// SearchReport::names the note's name once. NAME is the index's name of the
// text, each byte as its glyph (as --list prints it), empty for a text no
// name leads to; TEXT is the line in UTF-8 without its line feed, tabs as
// they are. Only the text before a byte 0 is searched, as on the screens.
// With NameEnd::nul a NUL byte takes the place of the first ":" (or, for
// names alone, of the line feed). Returns how many notes matched.
std::size_t search_store(NoteStore& store, const SearchWords& words, SearchReport report,
                         std::ostream& out, NameEnd name_end = NameEnd::usual);

// A notice for --search when a word can never match exactly because it
// holds a blank (the shell gave two words as one) or begins with "-" and
// more (an option given before the words): nothing otherwise.
std::string blank_in_word_notice(const std::string& word_utf8, const std::string& word);

}  // namespace quill
