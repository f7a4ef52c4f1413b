// quillery --edit NAME: one note's text in the user's own editor. The text
// goes as UTF-8 (as --print writes it) into a new owner-only file in
// $TMPDIR (or /tmp), the editor runs on it with the terminal, and what it
// leaves is stored when it changed, converted as --replace converts its
// input. The store is not held while the editor runs: the note is read,
// the store closed, and opened again for the save, which starts from the
// text read, so a text another writer stored meanwhile is kept, not
// overwritten unseen.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "platform/base/settings.hpp"

namespace quill {

// The editor's command line, as the shell splits it: $VISUAL, else
// $EDITOR, else vi; a variable that is empty counts as unset.
std::string chosen_editor(const char* visual, const char* editor);

// The folder the text goes to: $TMPDIR, else /tmp.
std::string edit_folder(const char* temp_folder_setting);

// How the editor ended, for a message: nothing when it exited with
// status 0, else "ended with status N" or "was ended by signal N".
std::optional<std::string> editor_failure(int wait_status);

// Runs the editor on the note and stores what it leaves: 0 when stored or
// unchanged, 1 when refused (a name longer than the index keeps, a text
// over 64 MiB) or when the editor failed (nothing stored; a changed text is
// kept in a rescue file). Messages go to err. A signal that would end the
// program while the editor runs is passed on to the editor, stores nothing
// and ends with 128 + the signal. Platform errors are thrown, a changed
// text kept in a rescue file first.
int edit_note_command(const std::string& name_utf8, const PlatformSettings& settings,
                      std::ostream& err);

}  // namespace quill
