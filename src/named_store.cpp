/*
 * Vets a named store's path with one stat call, ending at the first failed test through
 * fatal_error, and points the rescue folder at its parent only after all have passed.
 */
#include "named_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"

namespace quill {

std::string checked_store_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Copied at once, because building the message strings below may change errno.
    const int failed = errno;
    if (failed == ENOENT)
      fatal_error(error::cannot_open_database,
                  path + ": no such file (--store opens a store that is there, and never makes one)");
    fatal_error(error::cannot_open_database, path + ": " + std::strerror(failed));
  }
  // stat follows symbolic links, so a link to a regular file passes.
  if (!S_ISREG(st.st_mode)) fatal_error(error::cannot_open_database, path + ": not a file");
  if (st.st_size == 0)
    fatal_error(error::not_a_database, path + ": an empty file, not a Quillery store");
  set_rescue_folder(std::filesystem::path(path).parent_path().string());
  return path;
}

}  // namespace quill
