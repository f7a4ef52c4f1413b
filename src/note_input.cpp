#include "note_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "note_store.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/visible_text.hpp"

namespace quill {

std::optional<std::string> read_at_most(int fd, std::size_t limit, const std::string& what) {
  std::string input;
  std::string chunk(std::size_t(1) << 16, '\0');
  for (;;) {
    // Never more than one byte past the limit, whatever is offered.
    const std::size_t room = std::min(chunk.size(), limit + 1 - input.size());
    const ssize_t got = ::read(fd, chunk.data(), room);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal_error(error::io_error, what + ": " + std::strerror(errno));
    }
    if (got == 0) return input;
    input.append(chunk, 0, std::size_t(got));
    if (input.size() > limit) return std::nullopt;
  }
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
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

StoredText stored_text(std::string_view utf8) {
  const bool has_cr = utf8.find('\r') != std::string_view::npos;
  cp437::Cp437Text text =
      has_cr ? cp437::from_utf8(with_line_feeds(utf8), /*keep_symbols=*/true)
             : cp437::from_utf8(utf8, /*keep_symbols=*/true);
  return {std::move(text.bytes), text.replaced};
}

StoredName stored_name(std::string_view utf8) {
  cp437::Cp437Text name = cp437::from_utf8(utf8, /*keep_symbols=*/true);
  StoredName stored{std::move(name.bytes), name.replaced, false};
  if (stored.bytes.size() > std::size_t(note_name_length)) {
    stored.bytes.resize(std::size_t(note_name_length));
    stored.shortened = true;
  }
  return stored;
}

std::string stored_name_notice(std::string_view given_utf8, const StoredName& name) {
  std::string why;
  if (name.shortened) why = "only its first " + std::to_string(note_name_length) + " bytes count";
  if (name.replaced > 0)
    why += std::string(why.empty() ? "" : "; ") +
           (name.replaced == 1 ? "a character that code page 437 lacks was replaced"
                               : "characters that code page 437 lacks were replaced");
  return "the name \"" + visible_text(given_utf8) + "\" is stored as \"" +
         visible_text(cp437::line_to_utf8(name.bytes)) + "\" (" + why + ")";
}

}  // namespace quill
