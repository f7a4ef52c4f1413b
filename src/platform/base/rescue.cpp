#include "platform/base/rescue.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quill {

namespace {

std::string& folder_slot() {
  static std::string folder;
  return folder;
}

RescueSource& source_slot() {
  static RescueSource source;
  return source;
}

// Keeps letters, digits, '-' and '_' of a note name; the rest become '_'.
std::string file_name_part(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += plain ? char(c) : '_';
    if (out.size() >= 40) break;
  }
  return out.empty() ? std::string("note") : out;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

void set_rescue_folder(std::string host_folder) { folder_slot() = std::move(host_folder); }
const std::string& rescue_folder() { return folder_slot(); }
void set_rescue_source(RescueSource source) { source_slot() = std::move(source); }

std::optional<std::string> write_rescue_file() {
  try {
    if (!source_slot()) return std::nullopt;
    const auto rescued = source_slot()();
    if (!rescued) return std::nullopt;

    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    std::string base = folder_slot().empty() ? std::string(".") : folder_slot();
    base += "/quillery-rescue-" + file_name_part(rescued->name) + "-" + stamp;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = base + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".txt";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return std::nullopt;
      }
      const bool ok = write_all(fd, rescued->text) && ::fsync(fd) == 0;
      ::close(fd);
      if (!ok) return std::nullopt;
      return path;
    }
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quill
