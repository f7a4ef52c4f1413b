/*
 * Walks the input from the front, one UTF-8 sequence at a time: a well-formed printable one is
 * copied, a well-formed control is escaped byte by byte, and a byte that starts no valid sequence
 * is escaped alone before decoding resumes at the next, so that each round takes at least one byte
 * and the loop ends on any input.
 */
#include "platform/base/visible_text.hpp"

#include <cstdint>

namespace quill {

namespace {

void append_escape(std::string& out, unsigned char byte) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0
// when it is not one: no overlong forms, no surrogates, nothing past
// U+10FFFF. The code point goes to code.
std::size_t utf8_sequence(std::string_view bytes, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Here the shape is right but the value may not be: E0 80 80 decodes to 0, below the three-byte
  // minimum 0x800, and ED A0 80 to the surrogate 0xD800.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string visible_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(bytes, code);
    if (length == 0) {
      // Only this byte is taken, so a good character after a broken lead survives: C3 41 becomes
      // "\xc3" and then "A".
      append_escape(out, static_cast<unsigned char>(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    if (is_control(code)) {
      for (std::size_t i = 0; i < length; ++i)
        append_escape(out, static_cast<unsigned char>(bytes[i]));
    } else {
      out.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return out;
}

std::string quoted_text(std::string_view bytes) { return "\"" + visible_text(bytes) + "\""; }

}  // namespace quill
