// Writing files that are whole or absent: every write loop of the program
// goes through write_all, every system error of a write becomes its error
// number through write_error_number, and every file a user asks for (an
// export, a backup, a rescue) is made under a hidden temporary name in its
// own folder, synced, and only then given its final name, which it never
// takes from a file already there. And the one reading of a descriptor to
// its end within a limit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// Writes all of bytes to fd, going on after interruptions; 0 when done, else
// the system's error number (EIO for a write that took nothing). A
// descriptor in non-blocking mode (a pipe) is waited for while it takes
// bytes, but never longer than patience_ms at a time without any taken:
// then ETIMEDOUT. A negative patience waits as long as it takes.
int write_all(int fd, std::string_view bytes, int patience_ms = -1);

// The error number of a failed write or sync: a full disk, a file size limit
// and a quota are 1025, everything else 1026.
int write_error_number(int system_error);

// Ends the program with write_error_number's number for what failed.
[[noreturn]] void fail_write(const std::string& what, int system_error);

// Syncs a folder, so that a name just made or taken in it lasts; 0 or the
// system's error number (a folder that cannot be synced, as on some file
// systems, is no error).
int sync_folder(const std::string& folder);

// Gives a finished file a final name in the same folder, never over a file
// already there: a hard link, then the temporary name removed; a rename that
// refuses to replace where links are missing. 0, or the error number
// (EEXIST when the name is taken).
int place_new_file(const std::string& temporary_path, const std::string& final_path);

// A new file under a hidden temporary name beside its final path, removed
// again unless published. The temporary name starts with "." and ends with
// a random part, so it is never a name the user asked for.
class NewFile {
 public:
  // Makes the temporary file (owner-only). Nothing when it cannot be made;
  // error() then tells why.
  explicit NewFile(std::string final_path);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }
  int fd() const { return fd_; }
  const std::string& temporary_path() const { return temporary_; }
  const std::string& final_path() const { return final_; }

  // Appends bytes; false with error() set when the write failed.
  bool write(std::string_view bytes);
  // Syncs and closes the file, links it under its final name and syncs the
  // folder: false with error() set when any step failed (EEXIST: the final
  // name is taken), and then the temporary file is gone.
  bool publish();
  // Closes and removes the temporary file, when it was not published.
  void discard();

  // For many files at once, synced together (say by syncfs) instead of one
  // by one: close() ends the writing without a sync, place() then gives the
  // final name without syncing the folder. false with error() set on failure.
  bool close();
  bool place();

 private:
  std::string final_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
};

// What a descriptor held up to its end: its bytes; over_limit when it held
// more than the limit (bytes then hold one byte past it, never more); error,
// the system's error number of a failed read (0 when none); stopped when
// the reading stopped early because stop_fd became readable (bytes then
// hold what was read until then).
struct BoundedRead {
  std::string bytes;
  bool over_limit = false;
  int error = 0;
  bool stopped = false;
};
// Reads fd to its end, going on after interruptions, but never more than one
// byte past limit, whatever is offered. With a stop_fd (not -1), every wait
// for more bytes also watches it, and once it is readable the reading takes
// only what fd has ready (the rest of a pipe whose writer has finished, all
// of a file) and stops where it would have to wait.
BoundedRead read_within(int fd, std::size_t limit, int stop_fd = -1);

// The folder part of a path ("." for a bare name).
std::string folder_of(const std::string& path);

}  // namespace quill
