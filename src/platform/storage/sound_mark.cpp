/*
 * Decides whether a store file is still the one last marked sound, by comparing text. The file's
 * state is taken with stat and printed as one line; writing puts that line in a side file, and
 * reading prints the current state again and compares the two lines, so a mark is never parsed.
 * Writing first removes the old mark, then builds the new one under a temporary name and renames
 * it into place as the last step, so a failure on the way leaves no mark rather than a wrong one.
 */
#include "platform/storage/sound_mark.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "platform/base/whole_file.hpp"

namespace quill {

namespace {

// What the mark holds of the store file.
struct FileState {
  unsigned long long device = 0, inode = 0, size = 0;
  long long changed_s = 0, changed_ns = 0, status_s = 0, status_ns = 0;
  bool operator==(const FileState&) const = default;
};

// The order must match the arguments in mark_text. Changing the format makes existing marks
// mismatch, which counts as no mark.
constexpr const char* mark_format = "quillery store checked: %llu %llu %llu %lld.%lld %lld.%lld\n";

std::optional<FileState> state_of(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileState{
      static_cast<unsigned long long>(st.st_dev),  static_cast<unsigned long long>(st.st_ino),
      static_cast<unsigned long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
      static_cast<long long>(st.st_mtim.tv_nsec),  static_cast<long long>(st.st_ctim.tv_sec),
      static_cast<long long>(st.st_ctim.tv_nsec)};
}

std::optional<FileState> state_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return state_of(st);
}

std::string mark_text(const FileState& s) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, mark_format, s.device, s.inode, s.size,
                              s.changed_s, s.changed_ns, s.status_s, s.status_ns);
  // A line that was cut short gives an empty string, which write_sound_mark refuses to store.
  return n > 0 && std::size_t(n) < sizeof line ? std::string(line, std::size_t(n)) : std::string();
}

// The later of a file's two times, in nanoseconds.
long long latest_time(const struct stat& st) {
  const long long changed = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
  const long long status = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
  return changed > status ? changed : status;
}

}  // namespace

std::string sound_mark_path(const std::string& path) { return path + "-checked"; }

bool has_sound_mark(const std::string& path) {
  const int fd = ::open(sound_mark_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char text[160];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  const auto now = state_of(path);
  // The whole line must match, so a partly written or longer mark fails too.
  return now && mark_text(*now) == text;
}

void write_sound_mark(const std::string& path, const FileIdentity& file) {
  const std::string mark = sound_mark_path(path);
  const std::string fresh = mark + "-new";
  remove_sound_mark(path);
  ::unlink(fresh.c_str());
  const auto before = state_of(path);
  // If the path now names another file than the one the caller had open, the old mark is already
  // gone and no new one is made.
  if (!before || before->device != static_cast<unsigned long long>(file.device) ||
      before->inode != static_cast<unsigned long long>(file.inode))
    return;
  const std::string text = mark_text(*before);
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool good = !text.empty() && write_all(fd, text) == 0;
  // The mark's own times are the file system's clock now: once they are
  // past the store's, any later write into the store gets other times.
  struct stat store {};
  struct stat own {};
  good = good && ::stat(path.c_str(), &store) == 0 && state_of(store) == before;
  for (int tries = 0; good; ++tries) {
    good = ::fstat(fd, &own) == 0;
    // Equal times are not enough: with both at 5.004 s, a write in that same clock step would
    // leave the store's times unchanged.
    if (!good || latest_time(own) > latest_time(store)) break;
    // Gives up after 51 looks, about a millisecond apart.
    if (tries == 50) good = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Sets the mark's times to now, for the next look to compare.
    good = good && ::futimens(fd, nullptr) == 0;
  }
  // close stands first so that it runs even when good is already false.
  good = ::close(fd) == 0 && good;
  // Nothing wrote into the store meanwhile (the writer holds its lock).
  good = good && state_of(path) == before;
  if (!good || ::rename(fresh.c_str(), mark.c_str()) != 0) ::unlink(fresh.c_str());
}

void remove_sound_mark(const std::string& path) { ::unlink(sound_mark_path(path).c_str()); }

}  // namespace quill
