// Text and names coming in from outside (standard input, a folder, the
// command line) on their way into the store: read within the editor's
// limit, line ends made line feeds, UTF-8 made code page 437, and how a
// name will be stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/cp437.hpp"

namespace quill {

// The longest text a note may hold: what the editor can take.
inline constexpr std::size_t note_text_limit = std::size_t(64) << 20;

// Everything readable from fd, up to limit bytes. Nothing when there is
// more: then no more than limit + 1 bytes were read. A failed read is
// error 1026. With a stop_fd (see read_within) the reading ends early once
// it is readable, and gives what it read until then.
std::optional<std::string> read_at_most(int fd, std::size_t limit, const std::string& what,
                                        int stop_fd = -1);

// CR LF and a lone CR become LF, as a paste into the editor takes them.
std::string with_line_feeds(std::string_view text);

// A text as the store keeps it: line ends as line feeds, then UTF-8 made
// code page 437 (every byte but NUL comes back from what --print writes).
struct StoredText {
  std::string bytes;
  std::size_t replaced = 0;  // characters 437 lacks, given a near equivalent
  std::size_t not_utf8 = 0;  // of them, bytes that were no part of UTF-8
  std::vector<cp437::Replacement> examples{};  // the first few characters replaced
};
StoredText stored_text(std::string_view utf8);

// A name as the index keeps it: code page 437, then its first 20 bytes.
struct StoredName {
  std::string bytes;
  std::size_t replaced = 0;  // characters 437 lacks
  std::size_t not_utf8 = 0;  // of them, bytes that were no part of UTF-8
  bool shortened = false;    // longer than the index keeps
  bool differs() const { return replaced > 0 || shortened; }
};
StoredName stored_name(std::string_view utf8);

// What was replaced on the way in, as lines for standard error: one for
// bytes that were not UTF-8 (such input is not UTF-8 at all, Latin-1 say),
// one for characters 437 lacks, naming the first few ("ø→o Ł→L").
// None when nothing was replaced.
std::vector<std::string> replacement_report(std::size_t replaced, std::size_t not_utf8,
                                            const std::vector<cp437::Replacement>& examples);

// "the name "X" is stored as "Y" (...)", for a name that differs.
std::string stored_name_notice(std::string_view given_utf8, const StoredName& name);

// Why a write refuses a name longer than the index keeps (a write through
// a cut name would land on whatever note holds its first 20 bytes), naming
// the stored form to give instead; nothing for a name that fits. A name
// whose characters were only transliterated is no reason to refuse.
std::optional<std::string> cut_name_refusal(std::string_view given_utf8, const StoredName& name);

}  // namespace quill
