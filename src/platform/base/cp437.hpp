// Code page 437, the PC's character set, against Unicode.
//
// Every byte has a glyph: 1..31 and 127 are the PC's symbols (smileys, card
// suits, arrows), 128..255 accented letters, box drawing, Greek and maths.
// Byte 0 shows as a blank. Input goes the other way: a Unicode character
// becomes its byte when code page 437 has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::cp437 {

// Case in code page 437: ASCII and the accented pairs the code page holds
// both halves of (Çç üÜ éÉ äÄ åÅ æÆ öÖ ñÑ). Every other byte is
// its own lower case and no upper-case letter.
std::uint8_t lower_case(std::uint8_t byte);
bool is_upper_case(std::uint8_t byte);

// The Unicode character a byte is shown as.
char32_t to_unicode(std::uint8_t byte);

// The byte for a Unicode character: ASCII as itself, the rest by the table
// (including the symbols of 1..31 and 127); nothing when 437 lacks it.
std::optional<std::uint8_t> from_unicode(char32_t c);

// Whether a typed or pasted glyph of a byte below 32 (or of 127) becomes
// that byte: all of them but the four that would act as a key, the line
// feed (10), tab (9), carriage return (13) and Esc (27).
bool typed_symbol(std::uint8_t byte);

// Typed or pasted text: the byte for a character outside ASCII when it is
// one of 128..255 or a symbol that typed_symbol lets through, so that a
// pasted glyph never turns into a line end, a tab or an Esc. Nothing when
// the character has no such byte.
std::optional<std::uint8_t> from_typed_unicode(char32_t c);

// Text in code page 437 bytes as UTF-8: tab and line feed stay as they are,
// every other byte becomes its glyph.
std::string to_utf8(std::string_view bytes);
// One line, a note's name say, as UTF-8: every byte as its glyph, tab and
// line feed too, so the result never breaks a line.
std::string line_to_utf8(std::string_view bytes);
// The same, added to the end of out.
void append_line_utf8(std::string& out, std::string_view bytes);

// One character that could not be taken as itself, and what stands for it.
struct Replacement {
  char32_t from = 0;  // the character (NUL is one too)
  std::string to;     // code page 437 bytes
  bool operator==(const Replacement&) const = default;
};

// UTF-8 text made into code page 437, and how many of its characters could
// not be taken as themselves.
struct Cp437Text {
  std::string bytes;
  std::size_t replaced = 0;  // every replacement, not_utf8 included
  std::size_t not_utf8 = 0;  // bytes that were no part of a UTF-8 character
  // The first few different replacements of characters, in the order met.
  std::vector<Replacement> examples{};
  static constexpr std::size_t most_examples = 3;

  // Counts one replacement of c by `to`, and keeps it as an example while
  // there are few.
  void note(char32_t c, std::string_view to);
};

// The replacements as a short list in UTF-8, each character, an arrow and
// what stands for it: "ø→o Ł→L" (NUL as "\x00").
std::string examples_utf8(const std::vector<Replacement>& examples);

// Decomposed accents are composed first. A character that code page 437 has
// becomes its byte; one that it lacks becomes its usual near equivalent
// (curly quotes as straight ones, dashes as "-", the ellipsis as "...", the
// euro sign as "EUR", a no-break space as a blank, a letter with an accent
// 437 lacks as the bare letter); one with none becomes "?", as does every
// byte that is not UTF-8, and NUL, which no string of the program holds.
// The rest of ASCII, control characters included, stays as it is: what to do
// with those is the caller's business.
// keep_symbols: the glyphs of bytes 1..31 and 127 become those bytes (a round
// trip of exported text: every byte but NUL comes back, 255 included);
// otherwise, as for typing, ASCII, 128..254 and the symbols typed_symbol
// lets through are taken from the table and the no-break space of 255
// becomes a blank.
Cp437Text from_utf8(std::string_view utf8, bool keep_symbols);
// The same for one character.
Cp437Text from_code_point(char32_t c, bool keep_symbols);

}  // namespace quill::cp437
