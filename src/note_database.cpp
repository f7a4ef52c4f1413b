/*
 * Finds the database's host path by one of two routes: checked_store_file for a named store,
 * mapped_path for the default one. Either sets the rescue folder before its path is returned. Only
 * the lookup for a writing run also prepares the default drive and checks the place.
 */
#include "note_database.hpp"

#include <filesystem>

#include "named_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/storage/database_place.hpp"
#include "platform/storage/dos_paths.hpp"

namespace quill {

namespace {

// The database's host path; rescue files go beside it from now on.
std::string mapped_path(const PlatformSettings& settings) {
  const auto path = host_path(note_database_path, settings);
  if (!path)
    fatal_error(error::cannot_open_database,
                "no folder for the drive of " + std::string(note_database_path));
  set_rescue_folder(std::filesystem::path(*path).parent_path().string());
  return *path;
}

}  // namespace

std::string locate_note_database(const PlatformSettings& settings) {
  if (!settings.store_file.empty()) {
    const std::string path = checked_store_file(settings.store_file);
    check_database_place(path);
    return path;
  }
  prepare_default_drive(note_database_path, settings);
  const std::string path = mapped_path(settings);
  // Comes after mapped_path, so the rescue folder is already set if this check fails.
  check_database_place(path);
  return path;
}

std::string note_database_host_path(const PlatformSettings& settings) {
  if (!settings.store_file.empty()) return checked_store_file(settings.store_file);
  // Comes before mapped_path, so a failure here leaves the rescue folder as it was.
  check_database_folder(note_database_path, settings);
  return mapped_path(settings);
}

}  // namespace quill
