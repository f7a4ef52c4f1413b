#include "platform/storage/store_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/fatal.hpp"

namespace quill {

StoreLock::~StoreLock() { release(); }

StoreLock::StoreLock(StoreLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void StoreLock::release() {
  // Closing the last descriptor of the open file gives the lock up.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

StoreLock lock_store_file(const std::string& path) {
  // Reading is enough to hold the lock; the descriptor is not passed on to
  // programs started from here (the DOS shell).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) fatal_error(error::cannot_open_database, path + ": " + std::strerror(errno));
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int reason = errno;
    ::close(fd);
    if (reason == EWOULDBLOCK)
      fatal_error(error::database_in_use, path + ": the database is in use by another program");
    fatal_error(error::io_error, path + ": cannot lock the file: " + std::strerror(reason));
  }
  return StoreLock(fd);
}

}  // namespace quill
