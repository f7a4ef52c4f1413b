// The benchmark corpus: a deterministic stream of note names and texts that
// look like what people keep in notes. Words of varied length drawn with a
// skewed frequency, capitals, numbers (integers, reals, exponents), dates,
// punctuation, accented letters of code page 437, and now and then a long
// note. The same seed always gives the same corpus, on every machine: the
// generator uses its own random numbers, not the library's distributions.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quill::bench {

class CorpusRandom {
 public:
  explicit CorpusRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. bound-1; the tiny bias of the modulo does not matter here.
  std::uint32_t below(std::uint32_t bound) { return std::uint32_t(next() % bound); }
  bool one_in(std::uint32_t n) { return below(n) == 0; }

 private:
  std::uint64_t state_;
};

class CorpusGenerator {
 public:
  static constexpr std::uint64_t default_seed = 20261222;

  explicit CorpusGenerator(std::uint64_t seed = default_seed) : random_(seed) { make_vocabulary(); }

  // Name of the note with this number; unique within 20 bytes.
  std::string name(std::uint32_t number) {
    const std::string& word = vocabulary_[std::size_t(number * 2654435761u) % vocabulary_.size()];
    char digits[16];
    std::snprintf(digits, sizeof digits, " %07u", number);
    return word.substr(0, 11) + digits;
  }

  // The next note's text: about 1 KB, one in every 500 about 64 KB.
  std::string text() {
    const std::size_t target =
        random_.one_in(500) ? 60000 + random_.below(10000) : 600 + random_.below(650);
    std::string out;
    out.reserve(target + 80);
    std::size_t line_start = 0;
    bool sentence_start = true;
    while (out.size() < target) {
      if (out.size() > line_start) out += ' ';
      append_piece(out, sentence_start);
      if (out.size() - line_start > 64 + random_.below(12)) {
        out += '\n';
        if (random_.one_in(6)) out += '\n';  // a paragraph break
        line_start = out.size();
      }
    }
    if (out.back() != '\n') out += '\n';
    return out;
  }

 private:
  void make_vocabulary() {
    static constexpr std::array<std::string_view, 48> syllables{
        "an", "be", "con", "de",  "en",  "for", "ge",  "ha",   "in",   "ju",  "ka", "li",
        "mo", "ne", "or",  "pro", "qui", "re",  "st",  "ter",  "un",   "ver", "wa", "xe",
        "yo", "ze", "th",  "ing", "ed",  "al",  "ous", "ment", "tion", "ly",  "er", "es",
        "s",  "t",  "n",   "r",   "ch",  "sh",  "pl",  "bl",   "tr",   "gr",  "ow", "ai"};
    // Accented letters of code page 437: e acute, e grave, u and a and o
    // umlaut, c cedilla, n tilde.
    static constexpr std::array<char, 7> accents{'\x82', '\x8a', '\x81', '\x84',
                                                 '\x94', '\x87', '\xa4'};
    vocabulary_.reserve(6000);
    while (vocabulary_.size() < 6000) {
      std::string word;
      const std::uint32_t parts = 1 + random_.below(4) + (random_.one_in(5) ? random_.below(3) : 0);
      for (std::uint32_t i = 0; i < parts; ++i) word += syllables[random_.below(syllables.size())];
      if (random_.one_in(25))
        word[random_.below(std::uint32_t(word.size()))] = accents[random_.below(7)];
      vocabulary_.push_back(std::move(word));
    }
    // Short common words at the front, where the skewed draw below favours them.
    const std::array<std::string_view, 20> common{"the",  "a",   "of", "to", "and",  "in", "is",
                                                  "it",   "for", "on", "we", "I",    "do", "not",
                                                  "with", "as",  "at", "be", "this", "or"};
    for (std::size_t i = 0; i < common.size(); ++i) vocabulary_[i] = std::string(common[i]);
  }

  // Rank r is drawn with a chance of roughly 1/r, as in real text: first a
  // power of two, then a place below it.
  const std::string& some_word() {
    const std::uint32_t span = 1u << (1 + random_.below(12));
    const std::uint32_t at = random_.below(span);
    return vocabulary_[at % vocabulary_.size()];
  }

  void append_number(std::string& out) {
    char buffer[40];
    switch (random_.below(8)) {
      case 0:
        std::snprintf(buffer, sizeof buffer, "%u.%02u", random_.below(1000), random_.below(100));
        break;
      case 1:
        std::snprintf(buffer, sizeof buffer, "%ue-%u", 1 + random_.below(9), 1 + random_.below(12));
        break;
      case 2:
        std::snprintf(buffer, sizeof buffer, "%u.%uE+%u", 1 + random_.below(9), random_.below(10),
                      random_.below(30));
        break;
      case 3: std::snprintf(buffer, sizeof buffer, "%u", 32768 + random_.below(2000000)); break;
      case 4:
        std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", 1990 + random_.below(40),
                      1 + random_.below(12), 1 + random_.below(28));
        break;
      case 5:
        std::snprintf(buffer, sizeof buffer, "%u,%03u", 1 + random_.below(999),
                      random_.below(1000));
        break;
      default: std::snprintf(buffer, sizeof buffer, "%u", random_.below(1000)); break;
    }
    out += buffer;
  }

  void append_piece(std::string& out, bool& sentence_start) {
    const std::uint32_t roll = random_.below(100);
    if (roll < 7) {
      append_number(out);
    } else if (roll < 9) {
      out += '(';
      out += some_word();
      out += ')';
    } else if (roll < 10) {
      out += '"';
      out += some_word();
      out += '"';
    } else if (roll < 11) {
      out += some_word();
      out += "_";
      out += some_word();
    } else {
      const std::size_t at = out.size();
      out += some_word();
      if (sentence_start || random_.one_in(30)) {
        const char c = out[at];
        if (c >= 'a' && c <= 'z') out[at] = char(c - 'a' + 'A');
      }
      if (random_.one_in(40)) out += "'s";
    }
    sentence_start = false;
    const std::uint32_t mark = random_.below(100);
    if (mark < 6) {
      out += '.';
      sentence_start = true;
    } else if (mark < 11) {
      out += ',';
    } else if (mark < 12) {
      out += random_.one_in(2) ? ';' : ':';
    } else if (mark < 13) {
      out += random_.one_in(2) ? '!' : '?';
      sentence_start = true;
    } else if (mark < 14) {
      out += " -";
    }
  }

  CorpusRandom random_;
  std::vector<std::string> vocabulary_;
};

// Words no corpus text holds as a token nor passes fuzzily: the letters Q, z
// and x never follow each other in the vocabulary.
inline constexpr std::string_view absent_word = "Qzxqzxvk";

}  // namespace quill::bench
