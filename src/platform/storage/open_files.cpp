#include "platform/storage/open_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace quill {

namespace {

struct OpenDatabase {
  FileIdentity file;
  std::string path;
};

std::vector<OpenDatabase>& open_databases() {
  static std::vector<OpenDatabase> files;
  return files;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

void remember_open_database(FileIdentity file, const std::string& path) {
  open_databases().push_back({file, path});
}

void forget_open_database(FileIdentity file) {
  auto& files = open_databases();
  std::erase_if(files, [&](const OpenDatabase& open) { return open.file == file; });
}

bool is_open_database(FileIdentity file) {
  const auto& files = open_databases();
  return std::any_of(files.begin(), files.end(),
                     [&](const OpenDatabase& open) { return open.file == file; });
}

bool names_open_database(const std::string& host_path) {
  const auto target = identity_of(host_path);
  if (!target) return false;
  for (const OpenDatabase& open : open_databases()) {
    if (open.file == *target) return true;
    if (identity_of(open.path + "-journal") == target) return true;
  }
  return false;
}

}  // namespace quill
