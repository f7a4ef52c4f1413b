// The token rules and the two ways a word matches a token.
#include <algorithm>
#include <cstring>

#include "token_rules.hpp"

#include "platform/base/cp437.hpp"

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

namespace token_detail {

// The bytes of one occurrence of the word between its first and last byte.
inline bool middle_agrees(const char* at, std::string_view word) {
  return word.size() < 3 || std::memcmp(at + 1, word.data() + 1, word.size() - 2) == 0;
}

std::size_t find_word_bytes(std::string_view text, std::size_t from, std::string_view word,
                            std::size_t& end) {
  const std::size_t n = word.size();
  const char* const t = text.data();
  const char first = word.front(), last = word.back();
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen places at a time: those where the first and the last byte of
  // the word both agree are compared in full. A byte 0 in the block of
  // first bytes ends the text there.
  const __m128i firsts = _mm_set1_epi8(first), lasts = _mm_set1_epi8(last);
  const __m128i zeros = _mm_setzero_si128();
  const auto block = [&](std::size_t at) {  // candidates and byte 0 in one mask
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at + n - 1));
    return _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts)),
                        _mm_cmpeq_epi8(a, zeros));
  };
  std::size_t careful_until = i;  // blocks before this are looked at one by one
  while (i + n - 1 + 16 <= text.size()) {
    // Most of a text holds neither: 64 places are passed over at a time
    // until some block does, which is then looked at below.
    if (i >= careful_until) {
      while (i + n - 1 + 64 <= text.size()) {
        const __m128i any = _mm_or_si128(_mm_or_si128(block(i), block(i + 16)),
                                         _mm_or_si128(block(i + 32), block(i + 48)));
        if (_mm_movemask_epi8(any)) break;
        i += 64;
      }
      careful_until = i + 64;
      if (i + n - 1 + 16 > text.size()) break;
    }
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1));
    const unsigned zero = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zeros)));
    if (zero) end = std::min(end, i + unsigned(__builtin_ctz(zero)));
    unsigned candidates = unsigned(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
    while (candidates) {
      const std::size_t at = i + unsigned(__builtin_ctz(candidates));
      if (at + n > end) return std::string_view::npos;
      if (middle_agrees(t + at, word)) return at;
      candidates &= candidates - 1;
    }
    if (zero) return std::string_view::npos;
    i += 16;
  }
#endif
  if (i < end) {
    if (const void* zero = std::memchr(t + i, 0, end - i))
      end = std::size_t(static_cast<const char*>(zero) - t);
  }
  // The first byte found by memchr, then the last, then the rest.
  while (i + n <= end) {
    const void* hit = std::memchr(t + i, first, end - n + 1 - i);
    if (!hit) return std::string_view::npos;
    const std::size_t at = std::size_t(static_cast<const char*>(hit) - t);
    if (t[at + n - 1] == last && middle_agrees(t + at, word)) return at;
    i = at + 1;
  }
  return std::string_view::npos;
}

}  // namespace token_detail

// A token equal to the word is a copy of the word's bytes somewhere in the
// text, so only the places where those bytes occur need a look. Every blank
// lies between tokens, so the tokens after a blank are the same whether the
// text is split from its start or from that blank: each occurrence is
// checked by splitting from the last blank before it (or from where the
// previous check stopped), and the scan never goes over a byte more than
// twice. No token holds a byte 0, and every token stops at one, so the text
// need not be cut at its first byte 0 beforehand: the search for the bytes
// finds it on the way.
bool word_in_text(std::string_view text, std::string_view word) {
  if (word.empty()) return false;  // no token is empty
  if (std::memchr(word.data(), 0, word.size())) return false;
  std::size_t end = text.size();  // the first byte 0 once it is seen
  std::size_t resume = 0;  // a token's start, or the start of the text
  while (resume + word.size() <= end) {
    const std::size_t at = token_detail::find_word_bytes(text, resume, word, end);
    if (at == std::string_view::npos) return false;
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

FuzzyCounter::FuzzyCounter(std::string_view word)
    : word_(word),
      threshold_(fuzzy_threshold(word)),
      matcher_(word),
      filtered_(word.size() >= 4 && word.size() <= PositionalMatcher::wide) {}

int FuzzyCounter::passes(std::string_view text) const {
#if defined(__SSE2__)
  if (filtered_) return filtered_passes(text);
#endif
  return passes_by_tokens(text);
}

int FuzzyCounter::passes_by_tokens(std::string_view text) const {
  int passes = 0;
  const char* const text_end = text.data() + text.size();
  // A token shorter than the threshold agrees in fewer positions than it.
  for_each_token(
      text,
      [&](std::string_view token) { passes += matcher_.agreements(token, text_end) == threshold_; },
      std::size_t(threshold_));
  return passes;
}

// A token agrees with the word in at most as many positions as the word's
// length of bytes from the token's start do, whatever follows the token. So
// only where those bytes agree in the threshold's number of places or more
// can a passing token start; such places are rare, and each is checked by
// splitting from the blank before it, as in word_in_text.
int FuzzyCounter::filtered_passes(std::string_view whole) const {
#if defined(__SSE2__)
  const std::string_view text = text_before_end(whole);
  const char* const t = text.data();
  const char* const readable_end = whole.data() + whole.size();
  const std::size_t n = word_.size();
  int passes = 0;
  std::size_t resume = 0;  // a token's start, or the start of the text
  bool finished = false;
  // Looks at a place where a passing token could start.
  const auto check = [&](std::size_t at) {
    if (at < resume) return;  // inside a token already split
    std::size_t pos = at;
    while (pos > resume && byte_class(static_cast<unsigned char>(t[pos - 1])) != ByteClass::blank)
      --pos;
    for (;;) {
      pos = skip_blanks(text, pos);
      if (pos == text.size()) {
        finished = true;
        break;
      }
      if (pos > at) break;
      const std::size_t length = token_length(text.substr(pos));
      if (pos == at)
        passes += length >= std::size_t(threshold_) &&
                  matcher_.agreements(text.substr(pos, length), readable_end) == threshold_;
      pos += length;
    }
    resume = pos;
  };
  __m128i bytes[PositionalMatcher::wide];
  for (std::size_t j = 0; j < n; ++j) bytes[j] = _mm_set1_epi8(word_[j]);
  const __m128i enough = _mm_set1_epi8(char(threshold_ - 1));
  std::size_t i = 0;
  for (; i + n - 1 + 16 <= text.size() && !finished; i += 16) {
    __m128i agreeing = _mm_setzero_si128();  // per place, how many of the bytes agree
    for (std::size_t j = 0; j < n; ++j) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + j));
      agreeing = _mm_sub_epi8(agreeing, _mm_cmpeq_epi8(x, bytes[j]));
    }
    unsigned places = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(agreeing, enough)));
    while (places && !finished) {
      check(i + unsigned(__builtin_ctz(places)));
      places &= places - 1;
    }
  }
  // The last places, where fewer than the word's length of bytes may follow.
  for (; i < text.size() && !finished; ++i) {
    int agreeing = 0;
    for (std::size_t j = 0; j < n && i + j < text.size(); ++j) agreeing += t[i + j] == word_[j];
    if (agreeing >= threshold_) check(i);
  }
  return passes;
#else
  return passes_by_tokens(whole);
#endif
}

int match_count(std::string_view word, std::string_view token) {
  return agreeing_positions(word, token);
}

int fuzzy_threshold(std::string_view word) { return 3 * int(word.size() / 4); }

bool fuzzy_token_match(std::string_view word, std::string_view token) {
  return match_count(word, token) == fuzzy_threshold(word);
}

}  // namespace quill

namespace quill {

namespace {

constexpr unsigned char c_cedilla = 0x80;        // upper case, and no letter
constexpr unsigned char small_c_cedilla = 0x87;  // its lower case, a letter

// Every letter in lower case but C cedilla: every other pair holds two
// letters (or two name bytes), and the numbers' "e" and "E" play one part,
// so the folded text splits exactly where the text does.
struct TokenFold {
  std::array<unsigned char, 256> to{};
  TokenFold() {
    for (std::size_t b = 0; b < 256; ++b) to[b] = cp437::lower_case(std::uint8_t(b));
    to[c_cedilla] = c_cedilla;
  }
};

std::string_view fold_text(std::string_view text, std::string& folded) {
  static const TokenFold fold;
  text = text_before_end(text);
  folded.resize(text.size());
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen ASCII bytes at a time: A to Z gain 32. A block with a byte
  // above ASCII goes through the table.
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    if (_mm_movemask_epi8(x) != 0) {
      for (std::size_t j = i; j < i + 16; ++j)
        folded[j] = char(fold.to[static_cast<unsigned char>(text[j])]);
      continue;
    }
    const __m128i upper = token_detail::bytes_in_range(x, 'A', 'Z');
    const __m128i lower = _mm_add_epi8(x, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded.data() + i), lower);
  }
#endif
  for (; i < text.size(); ++i) folded[i] = char(fold.to[static_cast<unsigned char>(text[i])]);
  return folded;
}

}  // namespace

std::string lower_case_word(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) c = char(cp437::lower_case(std::uint8_t(c)));
  return lower;
}

bool word_in_text_any_case(std::string_view text, std::string_view lower_word,
                           std::string& folded) {
  const std::string_view in = fold_text(text, folded);
  if (word_in_text(in, lower_word)) return true;
  // A lone C cedilla, kept as it is in the folded text, is the token the
  // word of one small c cedilla matches too.
  return lower_word.size() == 1 && static_cast<unsigned char>(lower_word[0]) == small_c_cedilla &&
         in.find(char(c_cedilla)) != std::string_view::npos;
}

int fuzzy_passes_any_case(std::string_view text, std::string_view lower_word,
                          const FuzzyCounter& lower_counter, std::string& folded) {
  const std::string_view in = fold_text(text, folded);
  int passes = lower_counter.passes(in);
  // A lone C cedilla agrees with a word that starts with a small one in one
  // position, where the folded text shows none: it passes only a threshold
  // of 0 that the count of 1 would miss.
  if (!lower_word.empty() && lower_word.size() < 4 &&
      static_cast<unsigned char>(lower_word[0]) == small_c_cedilla)
    passes -= int(std::count(in.begin(), in.end(), char(c_cedilla)));
  return passes;
}

}  // namespace quill
