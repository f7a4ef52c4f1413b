// What a save beside other writers tells the user: that the note changed
// elsewhere while it was open (this text is stored, the other kept), and
// that the store is held by another program. The screens say it on the
// status line, in code page 437 and within its 80 columns; --edit says it on
// standard error, in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// A name as one word of a shell command line: bare when it is plain, in
// single quotes otherwise.
std::string shell_word(std::string_view name);

// The status line after a save that found the note changed elsewhere,
// naming the command that shows both texts; stored_name is the index's
// form (code page 437, at most 20 bytes). At most 80 characters: shorter
// wordings are used as the name grows.
std::string changed_elsewhere_status(std::string_view stored_name);

// The same for standard error, without the "quillery: " in front;
// name_utf8 is the stored name as UTF-8.
std::string changed_elsewhere_message(std::string_view name_utf8);

// The status line after a save the store was held against: who holds it,
// from the error's message (cut to fit), and that F10 tries again.
std::string store_held_status(std::string_view error_message);

// The status line after the text left with Esc could not be kept beside
// the note because the store was held: that it went to a rescue file, or
// that no rescue file could be written either.
std::string dropped_text_rescued_status(bool rescued);

}  // namespace quill
