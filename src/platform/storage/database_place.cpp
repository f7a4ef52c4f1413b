#include "platform/storage/database_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/fatal.hpp"

namespace quill {

namespace {

// Whether this process may do what mode asks with the file, as its
// effective user: EROFS and immutable files count, as they do for root.
bool allowed(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void check_database_place(const std::string& database_path) {
  const std::filesystem::path parent = std::filesystem::path(database_path).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!allowed(folder, W_OK | X_OK))
    fatal_error(error::cannot_open_database,
                folder + ": the database's folder cannot be written (" + std::strerror(errno) +
                    "); the database and its journal need it");
  for (const std::string& file : {database_path, database_path + "-journal"}) {
    if (is_regular_file(file) && !allowed(file, R_OK | W_OK))
      fatal_error(error::cannot_open_database, file + ": the file cannot be written (" +
                                                   std::strerror(errno) + ") in " + folder);
  }
}

}  // namespace quill
