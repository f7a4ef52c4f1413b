// The mark a writer leaves beside a store it closes, saying that the file
// was whole and sound when it was last closed: checked for damage in that
// run (or vouched for by the mark of the run before), and written since
// only through SQLite. A later writer that finds the mark still matching
// the file need not read every page again before its first change.
//
// The mark is the file `NAME-checked` beside the store, holding the store
// file's device, inode, size and its last change and status change times
// as they were just after it was closed. Any write into the file afterwards
// moves its change time, and every other way of putting different bytes
// under the name (a copy over it, a rename, times set back with touch)
// moves the status change time or the inode, which no program can set back.
// The times come from a clock that moves in steps of a few milliseconds, so
// the mark is written only once the file system's clock has moved past the
// store's own times: a write after that always shows.
//
// What a mark cannot see is damage that no program wrote: a disk that hands
// back other bytes than it was given. Such a disk usually fails the read
// (an input/output error) rather than lying.
#pragma once

#include <string>

#include "platform/storage/open_files.hpp"

namespace quill {

// The mark's file for the store at path.
std::string sound_mark_path(const std::string& path);

// Whether the store at path carries a mark that matches the file as it is
// now. Anything unreadable or not matching is no mark.
bool has_sound_mark(const std::string& path);

// Marks the closed store at path as sound, replacing any mark it had, when
// path still names the file that was open. A mark that cannot be written is
// left out (any stale one is removed), which costs the next run its full
// check and nothing else.
void write_sound_mark(const std::string& path, const FileIdentity& file);

// Takes the mark away, so the next writer checks the whole file again.
void remove_sound_mark(const std::string& path);

}  // namespace quill
