#include "platform/storage/open_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// The files SQLite may keep beside a database, and the mark of a sound
// store with the name it is made under, by their name suffix.
constexpr std::array<const char*, 6> side_file_suffixes{"",     "-journal", "-wal",
                                                        "-shm", "-checked", "-checked-new"};

// A path as the folder that holds its last part, and that part's name.
struct PlaceInFolder {
  std::string folder;
  std::string name;
};

PlaceInFolder split_place(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Where a path leads once the links of its last part are followed, also to
// a file that does not exist yet: a new file is created there.
PlaceInFolder final_place(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(std::size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
    if (got <= 0) break;
    target.resize(std::size_t(got));
    path = target.front() == '/' ? target : split_place(path).folder + "/" + target;
  }
  return split_place(path);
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
  const PlaceInFolder place = final_place(host_path);
  const auto folder = identity_of(place.folder);
  for (const OpenDatabase& open : open_databases()) {
    const PlaceInFolder own = split_place(open.path);
    const bool same_folder = folder && identity_of(own.folder) == folder;
    for (const char* suffix : side_file_suffixes) {
      const std::string name = own.name + suffix;
      if (target && identity_of(own.folder + "/" + name) == target) return true;
      if (same_folder && place.name == name) return true;
    }
  }
  return false;
}

}  // namespace quill
