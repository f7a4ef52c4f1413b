// The database files this program holds open, known by device and inode so
// that another name for the same file (a link, a relative path) is caught.
//
// SQLite's locks are POSIX record locks, which a process loses on a file as
// soon as it closes any descriptor of that file. So nothing in this program
// may open and close a database file it holds (a second open of the same
// store, an export written over it): those are refused here instead.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quill {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const std::string& path);

void remember_open_database(FileIdentity file, const std::string& path);
void forget_open_database(FileIdentity file);
bool is_open_database(FileIdentity file);
// True when host_path names an open database or a file SQLite keeps beside
// it (its rollback journal, a write-ahead log and its index), by any name:
// the same file through another link, or, for a file that is not there yet,
// the same name in the same folder, also through a link to it.
bool names_open_database(const std::string& host_path);

}  // namespace quill
