// The rules of a sync that need no git and no store: the file each note
// has in a synced folder, the three-way rule for one note, and the name of
// a conflict copy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The file of a note in a synced folder, from its stored name: the name in
// UTF-8 (each byte as its character, as the manifest writes it) with "%"
// written "%25", "/" written "%2F" and a leading "." written "%2E", then
// ".txt"; the empty name is "%.txt". Two names never share a file, on any
// machine, so notes whose names came out the same after cutting are one
// note there too, and nothing else is.
std::string sync_file_name(std::string_view stored_name);
// The stored name of a file sync_file_name gives; nothing for any other.
std::optional<std::string> sync_file_note(std::string_view file);

// One note on three sides: what the last sync left (the base), this side,
// and the other side; each a text's identity (git's blob), or nothing for
// no note.
using NoteSide = std::optional<std::string>;

enum class NoteMergeRule {
  same,         // both sides agree: nothing to do
  take_ours,    // only this side changed it (or deleted it)
  take_theirs,  // only the other side changed it (or deleted it)
  conflict,     // both changed it, or both added it, differently
};
// The rule for one note. A note deleted on one side and changed on the
// other survives with the change (take_ours or take_theirs, whichever has
// the text).
NoteMergeRule merge_note(const NoteSide& base, const NoteSide& ours, const NoteSide& theirs);

// The marker that ends a conflict copy's name.
inline constexpr std::string_view conflict_marker = "~conflict";

// A name for a conflict copy of the note name: as much of the name as fits
// in 20 bytes before "~conflict", then "2", "3", ... until taken() says
// no; never a name taken() claims.
std::string conflict_copy_name(std::string_view name,
                               const std::function<bool(std::string_view)>& taken);

}  // namespace quill
