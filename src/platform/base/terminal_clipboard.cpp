/*
 * Packs bytes three at a time into four base64 digits, and wraps a block, first converted to
 * UTF-8, in the escape sequence that a terminal reads as a clipboard write.
 */
#include "platform/base/terminal_clipboard.hpp"

#include <cstdint>

#include "platform/base/cp437.hpp"

namespace quill {

std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                            std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                            std::uint8_t(bytes[i + 2]);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += digits[(n >> 6) & 63];
    out += digits[n & 63];
  }
  // At most two bytes are left; the missing low bits stay zero and '=' fills the group to four. A
  // single "M" (0x4D) gives n = 0x4D0000, digits 19 and 16, so "TQ==".
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (left == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += left == 2 ? digits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string clipboard_sequence(std::string_view cp437_block) {
  return "\x1b]52;c;" + base64(cp437::to_utf8(cp437_block)) + "\x07";
}

}  // namespace quill
