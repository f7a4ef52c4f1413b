// A store named on the command line (--store FILE): a backup or a copy of
// the database, read and written in place of D:\runo\ql1.dat by the same
// rules. The name must lead to a file that is there: --store never makes a
// store, so a mistyped name cannot start an empty one.
#pragma once

#include <string>

namespace quill {

// The host path of a named store, checked before anything opens it: a name
// that leads nowhere, or to something other than a regular file, is error
// 1020; an empty file, which holds no store, is error 1021 (and stays as it
// was). Whether the file is a Quillery store is judged when it is opened,
// which refuses any other file with 1021 and leaves it untouched. Rescued
// text goes to the file's folder first, as it goes beside the default store.
std::string checked_store_file(const std::string& path);

}  // namespace quill
