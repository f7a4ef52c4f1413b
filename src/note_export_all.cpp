#include "note_export_all.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"

namespace quill {

namespace {

[[noreturn]] void cannot_create(const std::string& path, const std::string& reason) {
  fatal_error(error::cannot_create_file, path + ": " + reason);
}

// The folder to write into: made when missing, refused unless empty.
void prepare_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  if (errno != EEXIST) cannot_create(folder, std::strerror(errno));
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) cannot_create(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) cannot_create(folder, "not a folder");
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) cannot_create(folder, std::strerror(errno));
  bool empty = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(listing);
  if (!empty)
    cannot_create(folder, "the folder holds files already; export into a new or empty one");
}

class Folder {
 public:
  explicit Folder(const std::string& path)
      : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) cannot_create(path, std::strerror(errno));
  }
  ~Folder() { ::close(fd_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Writes a new file of the first free name for the note; never opens an
  // existing file or follows a link.
  void write_note(std::string_view utf8_name, std::string_view bytes) {
    int fd = -1;
    std::string file;
    for (int number = 1; fd < 0; ++number) {
      file = export_file_name(utf8_name, number);
      fd = ::openat(fd_, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) cannot_create(path_ + "/" + file, std::strerror(errno));
    }
    int failure = 0;
    while (!bytes.empty() && failure == 0) {
      const ssize_t done = ::write(fd, bytes.data(), bytes.size());
      if (done >= 0)
        bytes.remove_prefix(std::size_t(done));
      else if (errno != EINTR)
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0)
      fatal_error(failure == ENOSPC ? error::disk_full : error::io_error,
                  path_ + "/" + file + ": " + std::strerror(failure));
  }

 private:
  std::string path_;
  int fd_;
};

}  // namespace

std::string export_file_name(std::string_view utf8_name, int number) {
  std::string name(utf8_name);
  for (char& c : name)
    if (c == '/') c = '_';
  if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
  if (number > 1) name += "-" + std::to_string(number);
  return name + ".txt";
}

std::size_t export_all_notes(NoteStore& store, const std::string& folder) {
  prepare_folder(folder);
  Folder out(folder);
  std::size_t written = 0;
  IndexWalk walk = walk_index(store);
  while (auto entry = walk.next()) {
    out.write_note(cp437::line_to_utf8(entry->first),
                   cp437::to_utf8(read_note_text(store, entry->second)));
    ++written;
  }
  return written;
}

}  // namespace quill
