// The place of the note database, judged before anything is shown: the
// program writes the file and, beside it, the journal of every commit, so
// a folder or a file it may not write is refused at start-up instead of at
// the first save, after the user has typed.
#pragma once

#include <string>

namespace quill {

// Ends the program with error 1020, naming the folder or the file, when the
// database's folder exists but cannot be written (read-only, no permission)
// or the database file or a journal left beside it exists but cannot be
// read and written. A folder or file that is missing is left to the
// opening of the database, which reports it in its own way.
void check_database_place(const std::string& database_path);

}  // namespace quill
