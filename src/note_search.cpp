/*
 * Turns a typed word into code page 437 bytes and tests note texts against it, through a callback
 * the walk applies to each text.
 */
#include "note_search.hpp"

#include "platform/base/cp437.hpp"

namespace quill {

// Members initialise in declaration order, so word_ is already folded when counter_ binds to it;
// declaring counter_ first would break that.
SearchRule::SearchRule(std::string word, SearchStyle style, LetterCase letters)
    : word_(letters == LetterCase::either ? lower_case_word(word) : std::move(word)),
      style_(style),
      letters_(letters),
      counter_(word_) {}

int SearchRule::passes(std::string_view text) const {
  if (letters_ == LetterCase::either) {
    // Each thread of a walk folds into its own copy.
    thread_local std::string folded;
    if (style_ == SearchStyle::exact) return word_in_text_any_case(text, word_, folded) ? 1 : 0;
    return fuzzy_passes_any_case(text, word_, counter_, folded);
  }
  if (style_ == SearchStyle::exact) return word_in_text(text, word_) ? 1 : 0;
  return counter_.passes(text);
}

RecordTest SearchRule::record_test() const {
  return [this](std::string_view text) { return passes(text); };
}

std::string search_word_from_utf8(std::string_view utf8) {
  std::string taken;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n' || b == '\r') break;
    // Bytes of a multibyte UTF-8 character are all 0x80 or above, so none is dropped here.
    if (b < 0x20 || b == 0x7F) continue;
    taken += c;
  }
  std::string word = cp437::from_utf8(taken, /*keep_symbols=*/false).bytes;
  // Cut after conversion, so the limit counts code page bytes: é is two in UTF-8, one here.
  if (word.size() > longest_search_word) word.resize(longest_search_word);
  return word;
}

}  // namespace quill
