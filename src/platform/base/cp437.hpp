// Code page 437, the PC's character set, against Unicode.
//
// Every byte has a glyph: 1..31 and 127 are the PC's symbols (smileys, card
// suits, arrows), 128..255 accented letters, box drawing, Greek and maths.
// Byte 0 shows as a blank. Input goes the other way: a Unicode character
// becomes its byte when code page 437 has it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::cp437 {

// The Unicode character a byte is shown as.
char32_t to_unicode(std::uint8_t byte);

// The byte for a Unicode character: ASCII as itself, the rest by the table
// (including the symbols of 1..31 and 127); nothing when 437 lacks it.
std::optional<std::uint8_t> from_unicode(char32_t c);

// Typed or pasted text: the byte for a character outside ASCII, but only
// when it is one of 128..255, so that a pasted symbol never turns into a
// control character. Nothing when the character has no such byte.
std::optional<std::uint8_t> from_typed_unicode(char32_t c);

// Text in code page 437 bytes as UTF-8: tab and line feed stay as they are,
// every other byte becomes its glyph.
std::string to_utf8(std::string_view bytes);
// One line, a note's name say, as UTF-8: every byte as its glyph, tab and
// line feed too, so the result never breaks a line.
std::string line_to_utf8(std::string_view bytes);

}  // namespace quill::cp437

// TEMPORARY(w18): stands in until the shared conversion lands on main.
namespace quill::cp437 {
struct Cp437Text {
  std::string bytes;
  std::size_t replaced = 0;
};
Cp437Text from_utf8(std::string_view utf8, bool keep_symbols);
}  // namespace quill::cp437
