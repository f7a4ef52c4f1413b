// Where the note database is: "D:\runo\ql1.dat" in the program's own terms,
// found through the drive table of runo.sys (drive D: defaults to
// $XDG_DATA_HOME/quillery/D).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/settings.hpp"

namespace quill {

inline constexpr std::string_view note_database_path = "D:\\runo\\ql1.dat";

// Where the note database lives on the host, for a run that may write it:
// creates the default drive's folders when needed, sends rescued text to the
// database's folder first, and refuses a place the program could not write
// (error 1020). A mapped drive without its runo folder is left to the
// screens, which say so after the title.
std::string locate_note_database(const PlatformSettings& settings);

// The host path of the database without preparing anything, for a run that
// only reads: nothing is created. A mapped drive without its runo folder is
// error 1027, a drive without a folder 1020.
//
// Both give settings.store_file instead when the command line names a store
// (named_store.hpp), which must be there for a read and for a write alike.
std::string note_database_host_path(const PlatformSettings& settings);

}  // namespace quill
