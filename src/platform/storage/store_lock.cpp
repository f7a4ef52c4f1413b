#include "platform/storage/store_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/base/fatal.hpp"

namespace quill {

namespace {

// The whole of a small file of /proc, or nothing.
std::optional<std::string> read_proc_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// A process's command line with its arguments parted by spaces, cut to a
// length fit for one message.
std::string shown_command_line(std::string arguments) {
  while (!arguments.empty() && arguments.back() == '\0') arguments.pop_back();
  for (char& c : arguments)
    if (c == '\0') c = ' ';
  constexpr std::size_t longest = 200;
  if (arguments.size() > longest) arguments = arguments.substr(0, longest) + "...";
  return arguments;
}

}  // namespace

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

std::optional<StoreLock> try_lock_store_file(const std::string& path) {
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
    if (reason == EWOULDBLOCK) return std::nullopt;
    fatal_error(error::io_error, path + ": cannot lock the file: " + std::strerror(reason));
  }
  return StoreLock(fd);
}

StoreLock lock_store_file(const std::string& path) {
  if (auto lock = try_lock_store_file(path)) return std::move(*lock);
  const auto holder = store_lock_holder(path);
  fatal_error(error::database_in_use,
              path + ": the database is in use by " + (holder ? *holder : "another program"));
}

long flock_holder_in(const std::string& proc_locks, unsigned device_major, unsigned device_minor,
                     unsigned long inode) {
  // Lines such as "2: FLOCK  ADVISORY  WRITE 1234 fe:00:10953851 0 EOF";
  // a process waiting for a lock has "->" before its type.
  std::istringstream lines(proc_locks);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, type, mode, access, place;
    long pid = 0;
    fields >> number >> type;
    if (type == "->") continue;
    fields >> mode >> access >> pid >> place;
    if (!fields || type != "FLOCK" || access != "WRITE" || pid <= 0) continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long inode_number = 0;
    if (std::sscanf(place.c_str(), "%x:%x:%lu", &major_number, &minor_number, &inode_number) != 3)
      continue;
    if (major_number == device_major && minor_number == device_minor && inode_number == inode)
      return pid;
  }
  return 0;
}

std::optional<std::string> store_lock_holder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const auto locks = read_proc_file("/proc/locks");
  if (!locks) return std::nullopt;
  const long pid = flock_holder_in(*locks, major(st.st_dev), minor(st.st_dev), st.st_ino);
  if (pid <= 0) return std::nullopt;
  const std::string process = "/proc/" + std::to_string(pid);
  auto name = read_proc_file(process + "/comm");
  if (!name) return std::nullopt;  // gone meanwhile, or not ours to see
  while (!name->empty() && name->back() == '\n') name->pop_back();
  std::string holder = *name + " (process " + std::to_string(pid);
  if (auto arguments = read_proc_file(process + "/cmdline"); arguments && !arguments->empty())
    holder += ": " + shown_command_line(std::move(*arguments));
  return holder + ")";
}

}  // namespace quill
