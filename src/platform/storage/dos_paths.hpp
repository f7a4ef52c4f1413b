// DOS paths on the host. "X:\a\b" goes through the drive table of runo.sys
// and never leaves the drive's folder ("D:\..\x" is "D:\x"); any other path
// is a host path, relative to the current directory, or to the home folder
// after a leading "~/" (as in runo.sys). Backslashes separate folders in both. Without a mapping, drive D: is
// $XDG_DATA_HOME/quillery/D (XDG_DATA_HOME defaults to ~/.local/share).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/settings.hpp"

namespace quill {

// The host path of a DOS path; nothing for a drive that has no folder.
std::optional<std::string> host_path(std::string_view dos_path, const PlatformSettings& settings);
// The folder of drive D: when runo.sys maps no folder to it.
std::string default_drive_folder();
// Creates the default folder of drive D: and the folder of the database path
// (owner-only, 0700) when D: is not mapped; does nothing under a mapping.
void prepare_default_drive(std::string_view dos_database_path, const PlatformSettings& settings);
// Under a drive runo.sys maps, the folder of the database path must be
// there already: when it is missing, error 1027 names the folder to create
// and the setting that maps the drive, with its file and line. Nothing is
// checked for a store the command line names (settings.store_file).
void check_database_folder(std::string_view dos_database_path, const PlatformSettings& settings);

}  // namespace quill
