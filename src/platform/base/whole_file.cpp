#include "platform/base/whole_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/fatal.hpp"

namespace quill {

int write_all(int fd, std::string_view bytes, int patience_ms) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(std::size_t(done));
    } else if (done == 0) {
      return EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, patience_ms);
      // An interrupted poll is not a failure: the loop tries the write again, and a later wait
      // starts with the full patience.
      if (polled < 0 && errno != EINTR) return errno;
      if (polled == 0) return ETIMEDOUT;
      // Writable, or the reader has gone: the next write tells which.
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

namespace {

// Waits until fd has something to read (or is at its end or broken, which
// the read then tells) or stop_fd is readable: true for the stop.
bool stop_comes_first(int fd, int stop_fd) {
  for (;;) {
    pollfd watched[2] = {{stop_fd, POLLIN, 0}, {fd, POLLIN, 0}};
    const int polled = ::poll(watched, 2, -1);
    if (polled < 0) {
      if (errno == EINTR) continue;  // a signal: the stop pipe tells whether it is ours
      return false;                  // no waiting possible: the read blocks as it would
    }
    if (watched[0].revents != 0) return true;
    if (watched[1].revents != 0) return false;
  }
}

}  // namespace

BoundedRead read_within(int fd, std::size_t limit, int stop_fd) {
  BoundedRead read;
  std::string chunk(std::size_t(1) << 16, '\0');
  for (;;) {
    if (!read.stopped && stop_fd >= 0 && stop_comes_first(fd, stop_fd)) read.stopped = true;
    // Stopped: what is there already (the rest of a pipe whose writer has
    // finished, say) is still taken, but nothing is waited for any more.
    if (read.stopped) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return read;
    }
    const std::size_t room = std::min(chunk.size(), limit + 1 - read.bytes.size());
    const ssize_t got = ::read(fd, chunk.data(), room);
    if (got < 0) {
      // With a stop pipe every read follows a wait, so a descriptor that
      // is non-blocking is waited for again.
      if (errno == EINTR || (errno == EAGAIN && stop_fd >= 0)) continue;
      read.error = errno;
      return read;
    }
    if (got == 0) return read;
    read.bytes.append(chunk, 0, std::size_t(got));
    if (read.bytes.size() > limit) {
      read.over_limit = true;
      return read;
    }
  }
}

int write_error_number(int system_error) {
  switch (system_error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return error::disk_full;
    default: return error::io_error;
  }
}

void fail_write(const std::string& what, int system_error) {
  fatal_error(write_error_number(system_error),
              what + ": " + (system_error != 0 ? std::strerror(system_error) : "write failed"));
}

int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int failure = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (failure == EINVAL || failure == EROFS) failure = 0;
  return failure;
}

int place_new_file(const std::string& temporary_path, const std::string& final_path) {
  if (::link(temporary_path.c_str(), final_path.c_str()) == 0) {
    ::unlink(temporary_path.c_str());
    return 0;
  }
  // These errors can mean that a hard link is not possible here, so the rename is tried; EEXIST
  // and the rest go straight back to the caller.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return errno;
  if (::renameat2(AT_FDCWD, temporary_path.c_str(), AT_FDCWD, final_path.c_str(),
                  RENAME_NOREPLACE) == 0)
    return 0;
  return errno;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

NewFile::NewFile(std::string final_path) : final_(std::move(final_path)) {
  std::string base = final_;
  const std::size_t slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? base : base.substr(slash + 1);
  // Long names keep their start; the random part must fit in a name.
  if (leaf.size() > 200) leaf.resize(200);
  temporary_ = folder + "." + leaf + ".part-XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd_ < 0) error_ = errno;
}

NewFile::~NewFile() { discard(); }

bool NewFile::write(std::string_view bytes) {
  if (fd_ < 0) return false;
  error_ = write_all(fd_, bytes);
  return error_ == 0;
}

bool NewFile::publish() {
  if (fd_ < 0) return false;
  // The contents are synced before the final name exists, so that a crash does not leave that name
  // on data still unwritten.
  if (::fsync(fd_) != 0) {
    error_ = errno;
    discard();
    return false;
  }
  if (!place()) {
    discard();
    return false;
  }
  // By now place has emptied temporary_, so a failed folder sync returns false but leaves the file
  // under its final name.
  if (const int synced = sync_folder(folder_of(final_)); synced != 0) {
    error_ = synced;
    return false;
  }
  return true;
}

bool NewFile::close() {
  if (fd_ < 0) return error_ == 0;
  const int fd = fd_;
  // Cleared before the close, so that a later discard cannot close the same number again when it
  // may already belong to another file.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    error_ = errno;
    return false;
  }
  return true;
}

bool NewFile::place() {
  if (fd_ >= 0 && !close()) return false;
  if (temporary_.empty()) return false;
  if (const int placed = place_new_file(temporary_, final_); placed != 0) {
    error_ = placed;
    return false;
  }
  temporary_.clear();
  return true;
}

void NewFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace quill
