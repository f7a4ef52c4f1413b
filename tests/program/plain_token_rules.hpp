// The token rules written out plainly for the tests to measure the scanners
// and the search walk against.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace quill::plain_rules {

// The token rules once more, written out plainly and byte by byte from
// their wording, with none of the scanner's tables: the other yardsticks use
// next_token, which shares its scanner with the fast walks, so a fault in
// the scanner itself would pass them unseen.
inline std::vector<std::string> tokens_by_the_rules(const std::string& text) {
  const auto byte = [&](std::size_t i) -> int {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  const auto is_blank = [](int b) {
    return b == 9 || b == 10 || b == 11 || b == 12 || b == 13 || b == 32;
  };
  const auto is_digit = [](int b) { return b >= '0' && b <= '9'; };
  const auto is_letter = [](int b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 129 && b <= 155) ||
           (b >= 157 && b <= 167) || b == 169 || b == 170;
  };
  std::vector<std::string> tokens;
  std::size_t i = 0;
  for (;;) {
    while (is_blank(byte(i))) ++i;
    if (byte(i) == 0) return tokens;  // the end of the text, or a byte 0
    std::size_t j = i + 1;
    if (is_letter(byte(i))) {
      while (is_letter(byte(j)) || is_digit(byte(j)) || byte(j) == '_') ++j;
    } else if (is_digit(byte(i))) {
      j = i;
      long long value = 0;
      while (is_digit(byte(j))) {
        value = std::min(value * 10 + (byte(j) - '0'), 100000LL);
        ++j;
      }
      const int after = byte(j), next = byte(j + 1);
      const bool real =
          value > 32767 || ((after == '.' || after == 'e' || after == 'E') &&
                            (is_digit(next) || (next == '-' && is_digit(byte(j + 2)))));
      if (real) {
        if (byte(j) == '.' && is_digit(byte(j + 1))) {
          j += 2;
          while (is_digit(byte(j))) ++j;
        }
        if (byte(j) == 'e' || byte(j) == 'E') {
          std::size_t k = j + 1;
          if (byte(k) == '+' || byte(k) == '-') ++k;
          if (is_digit(byte(k))) {
            while (is_digit(byte(k))) ++k;
            j = k;
          }
        }
      }
    }
    tokens.push_back(text.substr(i, j - i));
    i = j;
  }
}

// The number of positions at which word and token hold the same byte,
// counted one position at a time.
inline int agreements_by_the_rules(const std::string& word, const std::string& token) {
  int count = 0;
  for (std::size_t i = 0; i < word.size() && i < token.size(); ++i) count += word[i] == token[i];
  return count;
}

}  // namespace quill::plain_rules
