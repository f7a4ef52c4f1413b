#include "platform/storage/store_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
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

StoreLock::StoreLock(StoreLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), held_(std::exchange(other.held_, false)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

void StoreLock::release() {
  // Closing the last descriptor of the open file gives the lock up.
  held_ = false;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

StoreLock StoreLock::open_for(const std::string& path) {
  // Reading is enough to hold the lock; the descriptor is not passed on to
  // programs started from here (the DOS shell).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) fatal_error(error::cannot_open_database, path + ": " + std::strerror(errno));
  return StoreLock(fd);
}

bool StoreLock::try_take() {
  if (fd_ < 0) fatal_error(error::bad_parameters, "the store lock has no descriptor");
  if (held_) return true;
  int rc = 0;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int reason = errno;
    if (reason == EWOULDBLOCK) return false;
    fatal_error(error::io_error, std::string("cannot lock the file: ") + std::strerror(reason));
  }
  held_ = true;
  return true;
}

void StoreLock::take(const std::string& path, std::chrono::milliseconds wait) {
  if (try_take()) return;
  // A writer holds the store for one transaction, a few milliseconds: look
  // again soon, then less often.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::microseconds(200);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(pause);
    if (try_take()) return;
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
  const auto holder = store_lock_holder(path);
  fatal_error(error::database_in_use,
              path + ": the database is in use by " + (holder ? *holder : "another program") +
                  " (it stayed locked for " + std::to_string(wait.count()) + " ms)");
}

void StoreLock::give_back() noexcept {
  if (fd_ < 0 || !held_) return;
  held_ = false;
  while (::flock(fd_, LOCK_UN) != 0 && errno == EINTR) {
  }
}

std::chrono::milliseconds store_write_wait_from(const char* value) {
  constexpr std::chrono::milliseconds usual{5000};
  if (value == nullptr || *value == '\0') return usual;
  char* end = nullptr;
  errno = 0;
  const long long ms = std::strtoll(value, &end, 10);
  if (errno != 0 || *end != '\0' || ms < 0 || ms > 600000) return usual;
  return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds store_write_wait() {
  static const std::chrono::milliseconds wait =
      store_write_wait_from(std::getenv("QUILLERY_LOCK_WAIT_MS"));
  return wait;
}

std::optional<StoreLock> try_lock_store_file(const std::string& path) {
  StoreLock lock = StoreLock::open_for(path);
  if (!lock.try_take()) return std::nullopt;
  return lock;
}

StoreLock lock_store_file(const std::string& path) {
  StoreLock lock = StoreLock::open_for(path);
  lock.take(path, store_write_wait());
  return lock;
}

namespace {

// The holder of the first lock of this kind ("FLOCK" or "POSIX") on the
// file with this device and inode in a /proc/locks text, leaving out the
// process not_this and, with writes_only, read locks; 0 when there is none.
// Lines read "2: FLOCK  ADVISORY  WRITE 1234 fe:00:10953851 0 EOF" or
// "3: POSIX  ADVISORY  READ 1234 fe:00:10953851 1073741826 1073742335"; a
// process waiting for a lock has "->" before its type and holds nothing.
long lock_holder_in(const std::string& proc_locks, std::string_view kind, bool writes_only,
                    unsigned device_major, unsigned device_minor, unsigned long inode,
                    long not_this) {
  std::istringstream lines(proc_locks);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, type, mode, access, place;
    long pid = 0;
    fields >> number >> type;
    if (type == "->") continue;
    fields >> mode >> access >> pid >> place;
    if (!fields || type != kind || (writes_only && access != "WRITE") || pid <= 0 ||
        pid == not_this)
      continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long inode_number = 0;
    if (std::sscanf(place.c_str(), "%x:%x:%lu", &major_number, &minor_number, &inode_number) != 3)
      continue;
    if (major_number == device_major && minor_number == device_minor && inode_number == inode)
      return pid;
  }
  return 0;
}

}  // namespace

long flock_holder_in(const std::string& proc_locks, unsigned device_major, unsigned device_minor,
                     unsigned long inode) {
  return lock_holder_in(proc_locks, "FLOCK", /*writes_only=*/true, device_major, device_minor,
                        inode, 0);
}

long record_lock_holder_in(const std::string& proc_locks, unsigned device_major,
                           unsigned device_minor, unsigned long inode, long not_this) {
  return lock_holder_in(proc_locks, "POSIX", /*writes_only=*/false, device_major, device_minor,
                        inode, not_this);
}

std::optional<std::string> store_lock_holder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const auto locks = read_proc_file("/proc/locks");
  if (!locks) return std::nullopt;
  // This process's own locks are not the ones it waits for.
  long pid = flock_holder_in(*locks, major(st.st_dev), minor(st.st_dev), st.st_ino);
  if (pid == long(::getpid())) pid = 0;
  if (pid <= 0)
    pid = record_lock_holder_in(*locks, major(st.st_dev), minor(st.st_dev), st.st_ino,
                                long(::getpid()));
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
