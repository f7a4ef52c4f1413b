#include "save_notices.hpp"

#include <cstddef>

#include "platform/base/cp437.hpp"
#include "platform/base/visible_text.hpp"

namespace quill {

namespace {

constexpr std::size_t status_width = 80;

// The part of a "the database is in use by ..." message that names the
// holder, as code page 437 for the screen.
std::string holder_of(std::string_view error_message) {
  constexpr std::string_view marker = "in use by ";
  const std::size_t at = error_message.find(marker);
  if (at == std::string_view::npos) return "another program";
  return cp437::from_utf8(error_message.substr(at + marker.size()), /*keep_symbols=*/false).bytes;
}

// before + the holder + after, the holder cut (with "...") so that the
// whole fits the status line.
std::string with_holder(std::string_view before, std::string_view error_message,
                        std::string_view after) {
  std::string holder = holder_of(error_message);
  const std::size_t room = status_width - before.size() - after.size();
  if (holder.size() > room) holder = holder.substr(0, room - 3) + "...";
  return std::string(before) + holder + std::string(after);
}

}  // namespace

std::string shell_word(std::string_view name) {
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789._-+/:@%,") == std::string_view::npos;
  if (plain) return std::string(name);
  std::string word = "'";
  for (const char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string changed_elsewhere_status(std::string_view stored_name) {
  const std::string command = "quillery --history " + shell_word(stored_name);
  for (const std::string_view wording :
       {" Changed elsewhere while open: saved, other kept: ",
        " Changed elsewhere while open, both kept: ", " Changed elsewhere, both kept: "}) {
    if (wording.size() + command.size() <= status_width) return std::string(wording) + command;
  }
  // Only a name of many quotes gets here: as much of the command as fits.
  return (" Both kept: " + command).substr(0, status_width);
}

std::string changed_elsewhere_message(std::string_view name_utf8) {
  return "the note " + quoted_text(name_utf8) +
         " was changed elsewhere while it was open in the editor; this text is stored and the "
         "other kept (quillery --history " +
         shell_word(name_utf8) + " shows both)";
}

std::string store_held_status(std::string_view error_message) {
  return with_holder(" Not saved: notes in use by ", error_message, "; F10 tries again");
}

std::string dropped_text_rescued_status(bool rescued) {
  if (!rescued) return " Notes in use elsewhere: the text left could not be kept anywhere";
  return " Notes in use elsewhere: the text left is in a rescue file (quillery --rescued)";
}

}  // namespace quill
