// The platform's own settings, read from the optional file runo.sys in the
// current directory before the program starts.
//
// The file holds lines "name = value"; "#" starts a comment line; blank lines
// are ignored. Known names:
//   drive_X = DIR     drive X: (any letter, either case) is the host folder DIR
//   tab_width = N     columns between the editor's tab stops (1..32, default 8)
// A malformed line or an unknown name is fatal error 1030 naming the file and
// the line. Nothing in the file can make the program run a command.
#pragma once

#include <map>
#include <string>

namespace quill {

struct PlatformSettings {
  std::map<char, std::string> drives;  // upper-case drive letter -> host folder
  int tab_width = 8;
};

// Reads the settings file at path; a missing file gives the defaults.
PlatformSettings read_settings_file(const std::string& path);
// Parses the text of a settings file; file_name is used in error messages.
PlatformSettings parse_settings(const std::string& text, const std::string& file_name);

}  // namespace quill
