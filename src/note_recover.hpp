// A rescue file back into the store: the text a failed save, a signal or a
// refused write kept in a rescue file (platform/base/rescue.hpp), read back
// whole (all its pieces when the file size limit cut it), with the exact
// note name its name file keeps, else the name its file name shows.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "note_store.hpp"

namespace quill {

struct RescueToRecover {
  std::string text;                // the whole text, UTF-8 as the rescue holds it
  std::string note_name;           // UTF-8
  bool name_exact = true;          // false: no name file kept it, the file name gave it
  std::vector<std::string> files;  // the rescue's files: its pieces in order, or the one
  std::string name_file;           // the name file beside them; empty when there is none
  bool adds = false;               // the text goes at the end of the note's (an --append's)
};

// The rescue the path names, read whole; nothing, with the reason in why,
// when the path is no rescue file of this user's (by its name, a regular
// file, its owner) or a piece of the rescue is missing or unreadable. A
// text of more than limit bytes is refused too.
std::optional<RescueToRecover> read_rescue(const std::string& path, std::size_t limit,
                                           std::string& why);

// Removes the rescue's files and its name file, once the store has the
// text; "PATH: reason" for each that could not be removed.
std::vector<std::string> remove_rescue(const RescueToRecover& rescue);

// --recover PATH: the rescue's text becomes its note's newest text (a new
// note when there is none; the text it replaces stays as a version), and
// only then are the rescue's files removed. store_path gives the store to
// write (made when missing), history the limits its versions are kept by.
// 0 when done; 1 with the reason on err when
// the path is refused (no rescue file of ours, a piece missing, a name
// longer than the index keeps) or the files could not be removed, and
// nothing is changed by a refusal; 128 + the signal after a signal that
// asks for an end (the file stays unless the store has the text). A
// platform error (the store in use, a full disk) is thrown with the
// rescue's path added: the file stays.
int recover_rescue(const std::string& path, const std::function<std::string()>& store_path,
                   const HistoryLimits& history, std::ostream& out, std::ostream& err);

}  // namespace quill
