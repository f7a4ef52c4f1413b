// The token rules of the word search: a text splits into names, numbers and
// single other bytes; a word matches a token exactly, or fuzzily when they
// agree in exactly fuzzy_threshold(word) positions. Below the declarations
// are the byte classes and the scanner that measures one token, kept apart
// from the workflow so the search walk and the benchmarks share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill {

struct Token {
  std::string_view token;
  std::string_view rest;
};

std::optional<Token> next_token(std::string_view text);
std::optional<std::string_view> match_token(std::string_view text, std::string_view word);
bool word_in_text(std::string_view text, std::string_view word);
int match_count(std::string_view word, std::string_view token);
int fuzzy_threshold(std::string_view word);
bool fuzzy_token_match(std::string_view word, std::string_view token);

enum class ByteClass : std::uint8_t { end, blank, digit, letter, underscore, other };

// Either case (the command line's --ignore-case): a token matches when it
// equals the word, or agrees with it, once each letter of both is put in
// lower case by the code page's pairs, as the editor's find folds them
// (cp437::lower_case). The tokens are the text's own: C cedilla (128) is no
// letter by the byte classes, so it stays a token of one byte however its
// lower case (135, a letter) would split.
//
// The word in lower case, as these take it.
std::string lower_case_word(std::string_view word);
// How often the text passes with the word (lower_case_word) in either case:
// 0 or 1 exactly, the number of agreeing tokens fuzzily. folded is room for
// a copy of the text, kept by the caller from one text to the next.
bool word_in_text_any_case(std::string_view text, std::string_view lower_word,
                           std::string& folded);
class FuzzyCounter;
int fuzzy_passes_any_case(std::string_view text, std::string_view lower_word,
                          const FuzzyCounter& lower_counter, std::string& folded);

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
  if (text.empty()) return text;  // memchr must not see a null pointer
  const void* end = std::memchr(text.data(), 0, text.size());
  if (!end) return text;
  return text.substr(0, std::size_t(static_cast<const char*>(end) - text.data()));
}

namespace token_detail {

// One flag byte per byte value, so each step of a scan is one table load.
inline constexpr std::uint8_t blank_flag = 1;
inline constexpr std::uint8_t digit_flag = 2;
inline constexpr std::uint8_t name_flag = 4;    // continues a name
inline constexpr std::uint8_t letter_flag = 8;  // starts a name

constexpr std::array<std::uint8_t, 256> make_flag_table() {
  std::array<std::uint8_t, 256> flags{};
  for (std::size_t b = 0; b < 256; ++b) {
    switch (class_table[b]) {
      case ByteClass::blank: flags[b] = blank_flag; break;
      case ByteClass::digit: flags[b] = digit_flag | name_flag; break;
      case ByteClass::letter: flags[b] = letter_flag | name_flag; break;
      case ByteClass::underscore: flags[b] = name_flag; break;
      default: flags[b] = 0; break;
    }
  }
  return flags;
}

inline constexpr std::array<std::uint8_t, 256> flag_table = make_flag_table();

using Byte = unsigned char;

inline bool has_flag(const Byte* p, const Byte* end, std::uint8_t flag) {
  return p < end && (flag_table[*p] & flag);
}

inline const Byte* skip_flagged(const Byte* p, const Byte* end, std::uint8_t flag) {
  while (p < end && (flag_table[*p] & flag)) ++p;
  return p;
}

// The longest prefix of the form digits [. digits] [(e|E) [+|-] digits],
// given that [start, digits_end) are digits. A point or an exponent is only
// taken together with at least one digit after it.
inline const Byte* real_end(const Byte* digits_end, const Byte* end) {
  const Byte* p = digits_end;
  if (p < end && *p == '.' && has_flag(p + 1, end, digit_flag))
    p = skip_flagged(p + 1, end, digit_flag);
  if (p < end && (*p == 'e' || *p == 'E')) {
    const Byte* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (has_flag(q, end, digit_flag)) p = skip_flagged(q, end, digit_flag);
  }
  return p;
}

inline const Byte* number_end(const Byte* start, const Byte* end) {
  const Byte* run_end = skip_flagged(start, end, digit_flag);
  // Past 32767 the run is read as a real; leading zeros do not count.
  const Byte* first = start;
  while (first + 1 < run_end && *first == '0') ++first;
  bool real = run_end - first > 5;
  if (run_end - first == 5) {
    std::uint32_t value = 0;
    for (const Byte* p = first; p < run_end; ++p) value = value * 10 + std::uint32_t(*p - '0');
    real = value > 32767;
  }
  if (!real && run_end < end && (*run_end == '.' || *run_end == 'e' || *run_end == 'E')) {
    const Byte* after = run_end + 1;
    real = has_flag(after, end, digit_flag) ||
           (after < end && *after == '-' && has_flag(after + 1, end, digit_flag));
  }
  return real ? real_end(run_end, end) : run_end;
}

// End of the token that starts at p, which is neither a blank nor byte 0.
inline const Byte* token_end(const Byte* p, const Byte* end) {
  const std::uint8_t flags = flag_table[*p];
  if (flags & letter_flag) return skip_flagged(p + 1, end, name_flag);
  if (flags & digit_flag) return number_end(p, end);
  return p + 1;
}

inline const Byte* bytes_of(std::string_view text) {
  return reinterpret_cast<const Byte*>(text.data());
}

}  // namespace token_detail

// Offset of the first byte at or after from that is not a blank; text.size()
// when only blanks remain. A byte 0 is not a blank, so it stops the skip.
inline std::size_t skip_blanks(std::string_view text, std::size_t from) {
  using namespace token_detail;
  const Byte* begin = bytes_of(text);
  return std::size_t(skip_flagged(begin + from, begin + text.size(), blank_flag) - begin);
}

// Length of the token that starts at the first byte of text, which must be
// neither blank nor byte 0. The result is at least 1.
inline std::size_t token_length(std::string_view text) {
  using namespace token_detail;
  const Byte* begin = bytes_of(text);
  return std::size_t(token_end(begin, begin + text.size()) - begin);
}

// The number of positions below the shorter length at which word and token
// hold the same byte.
inline int agreeing_positions(std::string_view word, std::string_view token) {
  const std::size_t shorter = word.size() < token.size() ? word.size() : token.size();
  int count = 0;
  for (std::size_t i = 0; i < shorter; ++i) count += word[i] == token[i];
  return count;
}

// agreeing_positions for one word and many tokens. A word of up to 16 bytes
// is compared with a token 16 positions at once when 16 bytes from the
// token's start can be read (readable_end: the end of the whole text).
class PositionalMatcher {
 public:
  static constexpr std::size_t wide = 16;

  explicit PositionalMatcher(std::string_view word) : word_(word) {
    std::memcpy(padded_word_, word.data(), word.size() < wide ? word.size() : wide);
  }

  int agreements(std::string_view token, const char* readable_end) const {
#if defined(__SSE2__)
    if (word_.size() <= wide && readable_end - token.data() >= std::ptrdiff_t(wide)) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(token.data()));
      const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(padded_word_));
      const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(t, w)));
      const std::size_t shorter = token.size() < word_.size() ? token.size() : word_.size();
      const unsigned agreeing = equal & ((1u << shorter) - 1u);
      return bits_set[agreeing & 0xFFu] + bits_set[agreeing >> 8];
    }
#else
    (void)readable_end;
#endif
    return agreeing_positions(word_, token);
  }

 private:
  static constexpr std::array<std::uint8_t, 256> bits_set = [] {
    std::array<std::uint8_t, 256> counts{};
    for (std::size_t i = 1; i < 256; ++i) counts[i] = std::uint8_t(counts[i / 2] + (i & 1));
    return counts;
  }();

  std::string_view word_;
  alignas(16) char padded_word_[wide] = {};
};

// How many tokens of a text agree with one word in exactly
// fuzzy_threshold(word) positions, for many texts. Where the word is 4 to
// 16 bytes long, the places where a token of enough agreeing bytes could
// start are found first, sixteen at a time, and only those are split.
class FuzzyCounter {
 public:
  explicit FuzzyCounter(std::string_view word);
  int passes(std::string_view text) const;
  // The same, splitting every token: the yardstick for passes.
  int passes_by_tokens(std::string_view text) const;

 private:
  int filtered_passes(std::string_view text) const;
  std::string_view word_;
  int threshold_;
  PositionalMatcher matcher_;
  bool filtered_;
};

namespace token_detail {

// The first offset at or after from where the bytes of word (not empty, no
// byte 0 in it) occur in text wholly before end; npos if none. end starts
// as text.size() and is lowered to the first byte 0 the search meets at or
// after from; one before from is for the caller to know of.
std::size_t find_word_bytes(std::string_view text, std::size_t from, std::string_view word,
                            std::size_t& end);

// Splits [p, end) with the byte-at-a-time rules, starting at a token's
// start, up to the next blank or the end; gives the position reached. The
// fast walk below hands every number and every run that does not start with
// a letter to this, so it keeps the rules in one place.
template <class Emit>
const Byte* tokens_to_blank(const Byte* p, const Byte* end, Emit& emit) {
  while (p < end && !(flag_table[*p] & blank_flag)) {
    const Byte* stop = token_end(p, end);
    emit(p, std::size_t(stop - p));
    p = stop;
  }
  return p;
}

#if defined(__SSE2__)
// Bit i of each mask tells the class of p[i], for 64 bytes from p.
struct BlockMasks {
  std::uint64_t name = 0;  // letter, digit or underscore
  std::uint64_t letter = 0;
  std::uint64_t blank = 0;
};

inline __m128i bytes_in_range(__m128i x, unsigned char low, unsigned char high) {
  const __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(char(low)));
  return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(char(high - low))), shifted);
}

// Bit i set when bits i to i + length - 1 of bits are all set.
inline std::uint64_t runs_of_at_least(std::uint64_t bits, std::size_t length) {
  if (length >= 64) return 0;
  std::uint64_t result = ~std::uint64_t(0), span = bits;
  unsigned covered = 0, span_length = 1;
  for (std::size_t rest = length; rest != 0; rest >>= 1) {
    if (rest & 1) {
      result &= span >> covered;
      covered += span_length;
    }
    if (rest > 1) {
      span &= span >> span_length;
      span_length *= 2;
    }
  }
  return result;
}

inline BlockMasks classify_block(const Byte* p) {
  BlockMasks m;
  for (int part = 0; part < 4; ++part) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i ascii = bytes_in_range(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i accented =
        _mm_or_si128(_mm_or_si128(bytes_in_range(x, 129, 155), bytes_in_range(x, 157, 167)),
                     bytes_in_range(x, 169, 170));
    const __m128i letter = _mm_or_si128(ascii, accented);
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, bytes_in_range(x, '0', '9')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
    const __m128i blank =
        _mm_or_si128(bytes_in_range(x, 9, 13), _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
    const int shift = 16 * part;
    m.letter |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(letter)) & 0xFFFFu) << shift;
    m.name |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(name)) & 0xFFFFu) << shift;
    m.blank |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(blank)) & 0xFFFFu) << shift;
  }
  return m;
}
#endif

}  // namespace token_detail

// Calls visit(token) for every token of text, first to last, as next_token
// would give them.
//
// Most tokens are a run of name bytes that starts with a letter, or a single
// other byte; both are found 64 bytes at a time from class masks, without a
// branch per byte. Numbers and runs that start with a digit or an underscore
// are split byte by byte up to the next blank, after which the splitting
// cannot depend on anything before: a blank always lies between tokens.
// Each block starts at such a clean point, so no state crosses blocks.
//
// Only tokens of at least `shortest` bytes are visited; the search for a
// long word needs no others, and the walk then passes over short ones
// without stopping at them.
template <class Visit>
void for_each_token(std::string_view text, Visit&& visit, std::size_t shortest = 1) {
  using namespace token_detail;
  text = text_before_end(text);
  const Byte* p = bytes_of(text);
  const Byte* const end = p + text.size();
  const auto emit = [&](const Byte* start, std::size_t length) {
    if (length >= shortest) visit(std::string_view(reinterpret_cast<const char*>(start), length));
  };
#if defined(__SSE2__)
  while (end - p >= 64) {
    const BlockMasks m = classify_block(p);
    const std::uint64_t other = ~(m.name | m.blank);
    const std::uint64_t run_start = m.name & ~(m.name << 1);  // p[-1] is never part of a run
    const std::uint64_t slow_start = run_start & ~m.letter;
    // The first position after each token of the fast kinds.
    const std::uint64_t token_after = (~m.name & (m.name << 1)) | (other << 1);
    std::uint64_t starts = run_start | other;
    if (shortest > 1) {
      // Single bytes are too short, and so is every run of letters that
      // ends inside the block short of `shortest` bytes. The run that
      // reaches the block's end is measured beyond it.
      starts = slow_start | (run_start & m.letter & runs_of_at_least(m.name, shortest));
      if (m.name >> 63) starts |= std::uint64_t(1) << (63 - __builtin_clzll(run_start));
    }
    const Byte* next = p + 64;
    while (starts) {
      const unsigned s = unsigned(__builtin_ctzll(starts));
      const std::uint64_t bit = std::uint64_t(1) << s;
      if (slow_start & bit) {
        next = tokens_to_blank(p + s, end, emit);
        break;
      }
      const std::uint64_t later = (token_after >> s) >> 1;
      if (!later) {  // the token reaches the end of the block
        const Byte* stop = (other & bit) ? p + s + 1 : skip_flagged(p + s + 1, end, name_flag);
        emit(p + s, std::size_t(stop - (p + s)));
        next = stop;
        break;
      }
      emit(p + s, std::size_t(__builtin_ctzll(later)) + 1);
      starts &= starts - 1;
    }
    p = next;
  }
#endif
  for (;;) {
    p = skip_flagged(p, end, blank_flag);
    if (p == end) return;
    const Byte* const stop = token_end(p, end);
    emit(p, std::size_t(stop - p));
    p = stop;
  }
}

}  // namespace quill
