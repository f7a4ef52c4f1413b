/*
 * Turns outside bytes into the form the store keeps. A text passes through read_at_most and then
 * stored_text, which settles line ends before converting, while a name is converted whole and only
 * then cut. Both results carry counts of what was changed, and the reporting functions make their
 * wording from these counts alone. The functions share no state and leave the store untouched.
 */
#include "note_input.hpp"

#include <algorithm>
#include <cstring>

#include "note_store.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/base/whole_file.hpp"

namespace quill {

std::optional<std::string> read_at_most(int fd, std::size_t limit, const std::string& what,
                                        int stop_fd) {
  BoundedRead read = read_within(fd, limit, stop_fd);
  // An error is judged before the limit, so a failed read is not passed off as a text that is too
  // long.
  if (read.error != 0) fatal_error(error::io_error, what + ": " + std::strerror(read.error));
  if (read.over_limit) return std::nullopt;
  return std::move(read.bytes);
}

std::string with_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // The CR has already written the line feed of the pair, so its LF is stepped over:
    // "a\r\nb\r\r" becomes "a\nb\n\n".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

StoredText stored_text(std::string_view utf8) {
  // Only a text with a CR pays for the extra copy; others go straight to the conversion.
  const bool has_cr = utf8.find('\r') != std::string_view::npos;
  cp437::Cp437Text text =
      has_cr ? cp437::from_utf8(with_line_feeds(utf8), /*keep_symbols=*/true)
             : cp437::from_utf8(utf8, /*keep_symbols=*/true);
  return {std::move(text.bytes), text.replaced, text.not_utf8, std::move(text.examples)};
}

std::vector<std::string> replacement_report(std::size_t replaced, std::size_t not_utf8,
                                            const std::vector<cp437::Replacement>& examples) {
  std::vector<std::string> lines;
  if (not_utf8 > 0)
    lines.push_back("the input is not UTF-8: " +
                    (not_utf8 == 1 ? std::string("1 byte that is no part of a UTF-8 character was")
                                   : std::to_string(not_utf8) +
                                         " bytes that are no part of a UTF-8 character were") +
                    " stored as \"?\" (convert the input to UTF-8 first, e.g. with iconv)");
  // The total includes the bytes that were not UTF-8, so 5 replaced with 2 of them not UTF-8
  // leaves 3 characters. The min keeps the unsigned difference from wrapping below zero.
  const std::size_t characters = replaced - std::min(replaced, not_utf8);
  if (characters > 0)
    lines.push_back(
        (characters == 1 ? std::string("1 character that code page 437 lacks was")
                         : std::to_string(characters) + " characters that code page 437 lacks were") +
        " replaced" + (examples.empty() ? "" : ": " + visible_text(cp437::examples_utf8(examples))));
  return lines;
}

StoredName stored_name(std::string_view utf8) {
  cp437::Cp437Text name = cp437::from_utf8(utf8, /*keep_symbols=*/true);
  StoredName stored{std::move(name.bytes), name.replaced, name.not_utf8, false};
  // The length is counted after conversion: twenty "é" are 40 bytes of UTF-8 but 20 in code page
  // 437, and stay whole.
  if (stored.bytes.size() > std::size_t(note_name_length)) {
    stored.bytes.resize(std::size_t(note_name_length));
    stored.shortened = true;
  }
  return stored;
}

std::string stored_name_notice(std::string_view given_utf8, const StoredName& name) {
  // Reasons are gathered with "; " between them. A name that does not differ would leave the
  // brackets empty, so callers ask differs() first.
  std::string why;
  if (name.shortened) why = "only its first " + std::to_string(note_name_length) + " bytes count";
  if (name.not_utf8 > 0)
    why += std::string(why.empty() ? "" : "; ") +
           (name.not_utf8 == 1 ? "a byte that is not UTF-8 was replaced"
                               : "bytes that are not UTF-8 were replaced");
  if (name.replaced > name.not_utf8)
    why += std::string(why.empty() ? "" : "; ") +
           (name.replaced - name.not_utf8 == 1
                ? "a character that code page 437 lacks was replaced"
                : "characters that code page 437 lacks were replaced");
  return "the name " + quoted_text(given_utf8) + " is stored as " +
         quoted_text(cp437::line_to_utf8(name.bytes)) + " (" + why + ")";
}

std::optional<std::string> cut_name_refusal(std::string_view given_utf8, const StoredName& name) {
  if (!name.shortened) return std::nullopt;
  return "the name " + quoted_text(given_utf8) + " is longer than " +
         std::to_string(note_name_length) + " bytes and would be stored as " +
         quoted_text(cp437::line_to_utf8(name.bytes)) +
         ", which may name another note; give that name to write this one";
}

}  // namespace quill
