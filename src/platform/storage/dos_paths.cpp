#include "platform/storage/dos_paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/base/whole_file.hpp"

namespace quill {

namespace {

constexpr char default_drive = 'D';

// The upper-case drive letter of "X:..."; only the 26 ASCII letters name
// drives, whatever the locale says of other bytes.
std::optional<char> drive_letter(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return std::nullopt;
  const char letter = dos_path[0];
  if (letter >= 'a' && letter <= 'z') return char(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return std::nullopt;
}

// Creates each missing folder along path, owner-only; existing ones are left
// as they are. The folder above each new one is synced, so that a power loss
// never takes away a folder the program went on to use.
void make_folders(const std::string& path) {
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    const std::string prefix = path.substr(0, at);
    if (prefix.empty()) continue;
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      const std::string above = folder_of(prefix);
      if (const int synced = sync_folder(above); synced != 0) fail_write(above, synced);
      continue;
    }
    const int failure = errno;
    struct stat st {};
    if (failure == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    fatal_error(error::cannot_create_file,
                prefix + ": " + std::strerror(failure == EEXIST ? ENOTDIR : failure));
  }
}

}  // namespace

std::string default_drive_folder() {
  // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base = (data_home != nullptr && data_home[0] == '/')
                         ? std::string(data_home)
                         : home_folder() + "/.local/share";
  return base + "/quillery/D";
}

std::optional<std::string> host_path(std::string_view dos_path, const PlatformSettings& settings) {
  const auto letter = drive_letter(dos_path);
  if (!letter) {
    // Relative to the current folder, or under a leading "~/" to the home
    // folder, as in runo.sys; a backslash separates folders here too.
    std::string path(dos_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.starts_with("~/")) return home_folder() + path.substr(1);
    return path;
  }
  std::string folder;
  if (const auto mapped = settings.drives.find(*letter); mapped != settings.drives.end())
    folder = mapped->second;
  else if (*letter == default_drive)
    folder = default_drive_folder();
  else
    return std::nullopt;
  // The folders below the drive's own, with "." and ".." worked out here so
  // that the path can never leave the drive: as in DOS, ".." at the top of a
  // drive stays there.
  std::vector<std::string_view> parts;
  const std::string_view rest = dos_path.substr(2);
  std::size_t at = 0;
  while (at <= rest.size()) {
    const std::size_t end = std::min(rest.find_first_of("\\/", at), rest.size());
    const std::string_view part = rest.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  if (parts.empty()) return folder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) folder += '/';
    folder += parts[i];
  }
  return folder;
}

void prepare_default_drive(std::string_view dos_database_path, const PlatformSettings& settings) {
  if (settings.drives.contains(default_drive)) return;
  make_folders(default_drive_folder());
  if (drive_letter(dos_database_path) != default_drive) return;
  const auto database = host_path(dos_database_path, settings);
  const std::size_t slash = database->rfind('/');
  if (slash != std::string::npos && slash > 0) make_folders(database->substr(0, slash));
}

void check_database_folder(std::string_view dos_database_path, const PlatformSettings& settings) {
  // A store named on the command line lives in no drive's folder.
  if (!settings.store_file.empty()) return;
  const auto letter = drive_letter(dos_database_path);
  if (!letter || !settings.drives.contains(*letter)) return;
  const auto database = host_path(dos_database_path, settings);
  const std::size_t slash = database->rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string folder = database->substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 || errno != ENOENT) return;
  std::string setting = std::string("drive_") + *letter;
  if (const auto line = settings.drive_lines.find(*letter); line != settings.drive_lines.end())
    setting += " (" + settings.file + ", line " + std::to_string(line->second) + ")";
  fatal_error(error::cannot_create_file,
              folder + ": no such folder; create it for the notes, or change " + setting);
}

}  // namespace quill
