// The byte classes behind the token rules of the word search, and the
// primitive that measures one token. Kept apart from the workflow so the
// search walk and the benchmarks share the very same scanner.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quill {

enum class ByteClass : std::uint8_t { end, blank, digit, letter, underscore, other };

namespace token_detail {

constexpr std::array<ByteClass, 256> make_class_table() {
  std::array<ByteClass, 256> table{};
  for (auto& c : table) c = ByteClass::other;
  table[0] = ByteClass::end;
  for (int b : {9, 10, 11, 12, 13, 32}) table[std::size_t(b)] = ByteClass::blank;
  for (int b = '0'; b <= '9'; ++b) table[std::size_t(b)] = ByteClass::digit;
  for (int b = 'A'; b <= 'Z'; ++b) table[std::size_t(b)] = ByteClass::letter;
  for (int b = 'a'; b <= 'z'; ++b) table[std::size_t(b)] = ByteClass::letter;
  // Accented letters of code page 437 and the signs beside them; 128, 156
  // and 168 are not among them.
  for (int b = 129; b <= 155; ++b) table[std::size_t(b)] = ByteClass::letter;
  for (int b = 157; b <= 167; ++b) table[std::size_t(b)] = ByteClass::letter;
  table[169] = ByteClass::letter;
  table[170] = ByteClass::letter;
  table['_'] = ByteClass::underscore;
  return table;
}

inline constexpr std::array<ByteClass, 256> class_table = make_class_table();

}  // namespace token_detail

constexpr ByteClass byte_class(unsigned char byte) { return token_detail::class_table[byte]; }

// The text as the token rules see it: everything before the first byte 0.
inline std::string_view text_before_end(std::string_view text) {
  const void* end = std::memchr(text.data(), 0, text.size());
  if (!end) return text;
  return text.substr(0, std::size_t(static_cast<const char*>(end) - text.data()));
}

// Offset of the first byte at or after from that is not a blank; text.size()
// when only blanks remain. A byte 0 is not a blank, so it stops the skip.
inline std::size_t skip_blanks(std::string_view text, std::size_t from) {
  while (from < text.size() && byte_class(static_cast<unsigned char>(text[from])) == ByteClass::blank)
    ++from;
  return from;
}

namespace token_detail {

inline bool is_digit_at(std::string_view text, std::size_t at) {
  return at < text.size() && byte_class(static_cast<unsigned char>(text[at])) == ByteClass::digit;
}

inline std::size_t digits_from(std::string_view text, std::size_t at) {
  while (is_digit_at(text, at)) ++at;
  return at;
}

// The longest prefix of the form digits [. digits] [(e|E) [+|-] digits],
// given that the first digits_end bytes are digits. A point or an exponent
// is only taken together with at least one digit after it.
inline std::size_t real_length(std::string_view text, std::size_t digits_end) {
  std::size_t length = digits_end;
  if (length < text.size() && text[length] == '.' && is_digit_at(text, length + 1))
    length = digits_from(text, length + 1);
  if (length < text.size() && (text[length] == 'e' || text[length] == 'E')) {
    std::size_t at = length + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (is_digit_at(text, at)) length = digits_from(text, at);
  }
  return length;
}

inline std::size_t number_length(std::string_view text) {
  std::size_t run = 0;
  std::uint32_t value = 0;
  bool too_big = false;
  while (is_digit_at(text, run)) {
    if (!too_big) {
      value = value * 10 + std::uint32_t(text[run] - '0');
      too_big = value > 32767;
    }
    ++run;
  }
  bool real = too_big;
  if (!real && run < text.size() && (text[run] == '.' || text[run] == 'e' || text[run] == 'E')) {
    const std::size_t after = run + 1;
    real = is_digit_at(text, after) ||
           (after < text.size() && text[after] == '-' && is_digit_at(text, after + 1));
  }
  return real ? real_length(text, run) : run;
}

inline bool continues_name(unsigned char byte) {
  const ByteClass c = byte_class(byte);
  return c == ByteClass::letter || c == ByteClass::digit || c == ByteClass::underscore;
}

}  // namespace token_detail

// Length of the token that starts at the first byte of text, which must be
// neither blank nor byte 0. The result is at least 1.
inline std::size_t token_length(std::string_view text) {
  switch (byte_class(static_cast<unsigned char>(text[0]))) {
    case ByteClass::letter: {
      std::size_t length = 1;
      while (length < text.size() &&
             token_detail::continues_name(static_cast<unsigned char>(text[length])))
        ++length;
      return length;
    }
    case ByteClass::digit:
      return token_detail::number_length(text);
    default:
      return 1;
  }
}

}  // namespace quill
