// The token rules and the two ways a word matches a token.
#include <algorithm>
#include <cstring>

#include "token_rules.hpp"

namespace quill {

std::optional<Token> next_token(std::string_view text) {
  const std::size_t start = skip_blanks(text, 0);
  if (start == text.size() || text[start] == '\0') return std::nullopt;
  const std::size_t length = token_length(text.substr(start));
  return Token{text.substr(start, length), text.substr(start + length)};
}

std::optional<std::string_view> match_token(std::string_view text, std::string_view word) {
  const auto first = next_token(text);
  if (!first || first->token != word) return std::nullopt;
  return first->rest;
}

// A token equal to the word is a copy of the word's bytes somewhere in the
// text, so only the places where those bytes occur need a look. Every blank
// lies between tokens, so the tokens after a blank are the same whether the
// text is split from its start or from that blank: each occurrence is
// checked by splitting from the last blank before it (or from where the
// previous check stopped), and the scan never goes over a byte more than
// twice.
bool word_in_text(std::string_view text, std::string_view word) {
  if (word.empty()) return false;  // no token is empty
  text = text_before_end(text);
  std::size_t resume = 0;  // a token's start, or the start of the text
  while (resume + word.size() <= text.size()) {
    const void* hit =
        ::memmem(text.data() + resume, text.size() - resume, word.data(), word.size());
    if (!hit) return false;
    const std::size_t at = std::size_t(static_cast<const char*>(hit) - text.data());
    std::size_t pos = at;
    while (pos > resume &&
           byte_class(static_cast<unsigned char>(text[pos - 1])) != ByteClass::blank)
      --pos;
    for (;;) {
      pos = skip_blanks(text, pos);
      if (pos == text.size()) return false;
      if (pos > at) break;
      const std::size_t length = token_length(text.substr(pos));
      if (pos == at && length == word.size()) return true;
      pos += length;
    }
    resume = pos;  // occurrences before the next token start are inside tokens
  }
  return false;
}

int match_count(std::string_view word, std::string_view token) {
  return agreeing_positions(word, token);
}

int fuzzy_threshold(std::string_view word) { return 3 * int(word.size() / 4); }

bool fuzzy_token_match(std::string_view word, std::string_view token) {
  return match_count(word, token) == fuzzy_threshold(word);
}

}  // namespace quill
