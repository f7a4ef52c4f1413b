// The token rules against a plain reference scanner written here. The input
// is a word (its length in the first byte) and a text. Checked:
//  - the tokens and the blanks skipped between them rebuild the text up to
//    its first byte 0, and what is left when the walk stops is blanks only;
//  - every token is what the reference scanner takes at that place (for a
//    number read as a real, one of the two lengths that standard readers of
//    decimal reals give, with or without a bare trailing point);
//  - match_token, word_in_text, match_count, fuzzy_threshold and
//    fuzzy_token_match agree with their definitions over those tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "token_rules.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool is_blank(unsigned char b) {
  return b == 9 || b == 10 || b == 11 || b == 12 || b == 13 || b == 32;
}
bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }
bool is_letter(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 129 && b <= 155) ||
         (b >= 157 && b <= 167) || b == 169 || b == 170;
}

unsigned char at(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

std::size_t digits_end(std::string_view s, std::size_t i) {
  while (is_digit(at(s, i))) ++i;
  return i;
}

// The lengths a number token starting at s[0] may have: one when the rules
// decide it, two when a bare point is where readers of reals differ.
std::vector<std::size_t> number_lengths(std::string_view s) {
  const std::size_t run = digits_end(s, 0);
  long value = 0;
  bool big = false;
  for (std::size_t i = 0; i < run && !big; ++i) {
    value = value * 10 + (s[i] - '0');
    big = value > 32767;
  }
  const unsigned char after = at(s, run);
  const bool marker = after == '.' || after == 'e' || after == 'E';
  const bool real =
      big ||
      (marker && (is_digit(at(s, run + 1)) || (at(s, run + 1) == '-' && is_digit(at(s, run + 2)))));
  if (!real) return {run};

  auto exponent = [&](std::size_t i) {
    if (at(s, i) != 'e' && at(s, i) != 'E') return i;
    std::size_t j = i + 1;
    if (at(s, j) == '+' || at(s, j) == '-') ++j;
    return is_digit(at(s, j)) ? digits_end(s, j) : i;
  };
  std::size_t strict = run;
  if (at(s, run) == '.' && is_digit(at(s, run + 1))) strict = digits_end(s, run + 1);
  strict = exponent(strict);
  std::vector<std::size_t> lengths{strict};
  if (at(s, run) == '.' && !is_digit(at(s, run + 1))) {
    const std::size_t lenient = exponent(run + 1);
    if (lenient != strict) lengths.push_back(lenient);
  }
  return lengths;
}

// Possible lengths of the token at the start of s (s[0] neither blank nor 0).
std::vector<std::size_t> token_lengths(std::string_view s) {
  const unsigned char c = at(s, 0);
  if (is_letter(c)) {
    std::size_t i = 1;
    while (is_letter(at(s, i)) || is_digit(at(s, i)) || at(s, i) == '_') ++i;
    return {i};
  }
  if (is_digit(c)) return number_lengths(s);
  return {1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t word_length = std::min<std::size_t>(data[0] % 24, size - 1);
  const std::string word(reinterpret_cast<const char*>(data + 1), word_length);
  const std::string text(reinterpret_cast<const char*>(data + 1 + word_length),
                         size - 1 - word_length);
  const std::string_view before_end = std::string_view(text).substr(0, text.find('\0'));

  std::string rebuilt;
  std::vector<std::string_view> tokens;
  std::string_view rest = text;
  while (true) {
    const auto token = quill::next_token(rest);
    std::size_t blanks = 0;
    while (blanks < rest.size() && is_blank(at(rest, blanks))) ++blanks;
    if (!token) {
      // Only blanks, the end, or a byte 0 may be left.
      require(blanks == rest.size() || rest[blanks] == '\0');
      require(!quill::match_token(rest, word));
      rebuilt += rest.substr(0, blanks);
      break;
    }
    // The token follows the skipped blanks at once and is one the reference
    // scanner allows there.
    require(!token->token.empty());
    require(token->token.data() == rest.data() + blanks);
    require(token->rest.data() == token->token.data() + token->token.size());
    require(token->rest.data() + token->rest.size() == rest.data() + rest.size());
    bool allowed = false;
    for (std::size_t length : token_lengths(rest.substr(blanks)))
      allowed = allowed || length == token->token.size();
    require(allowed);
    // match_token is next_token compared with the word.
    const auto matched = quill::match_token(rest, word);
    require(matched.has_value() == (token->token == word));
    if (matched)
      require(matched->data() == token->rest.data() && matched->size() == token->rest.size());

    rebuilt += rest.substr(0, blanks);
    rebuilt += token->token;
    tokens.push_back(token->token);
    rest = token->rest;
  }
  require(rebuilt == before_end);

  bool found = false;
  for (std::string_view t : tokens) found = found || t == word;
  require(quill::word_in_text(text, word) == found);

  const int threshold = quill::fuzzy_threshold(word);
  require(threshold == 3 * int(word.size() / 4));
  for (std::string_view t : tokens) {
    int same = 0;
    for (std::size_t i = 0; i < word.size() && i < t.size(); ++i) same += word[i] == t[i];
    require(quill::match_count(word, t) == same);
    require(quill::fuzzy_token_match(word, t) == (same == threshold));
  }
  return 0;
}
