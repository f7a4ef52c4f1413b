// Writes one whole file, for the crash-state tests: the program's own
// writer, or one of two writers that leave out a step it needs, so that the
// tests can show a power loss catches them.
//
//   crash_writer publish PATH TEXT        the base library's NewFile
//   crash_writer unsynced-link PATH TEXT  linked under PATH before its data is synced
//   crash_writer unsynced-rename PATH TEXT  renamed to PATH, the folder never synced
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/base/whole_file.hpp"

namespace {

int temporary_beside(const std::string& path, std::string& temporary) {
  temporary = quill::folder_of(path) + "/.crash-writer-XXXXXX";
  return ::mkostemp(temporary.data(), O_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: crash_writer publish|unsynced-link|unsynced-rename PATH TEXT\n");
    return 2;
  }
  const std::string mode = argv[1], path = argv[2], text = argv[3];
  if (mode == "publish") {
    quill::NewFile file(path);
    return file.ok() && file.write(text) && file.publish() ? 0 : 1;
  }
  std::string temporary;
  const int fd = temporary_beside(path, temporary);
  if (fd < 0 || quill::write_all(fd, text) != 0) return 1;
  if (mode == "unsynced-link") {
    ::close(fd);
    if (::link(temporary.c_str(), path.c_str()) != 0) return 1;
    ::unlink(temporary.c_str());
    return quill::sync_folder(quill::folder_of(path)) == 0 ? 0 : 1;
  }
  if (mode == "unsynced-rename") {
    if (::fsync(fd) != 0) return 1;
    ::close(fd);
    return ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : 1;
  }
  return 2;
}
