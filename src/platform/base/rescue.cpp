#include "platform/base/rescue.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <regex>
#include <set>
#include <tuple>

#include "platform/base/cp437.hpp"
#include "platform/base/whole_file.hpp"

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

// The text of a guard that an exception unwound, until it is written.
std::optional<RescueText>& kept_slot() {
  // Static, because the copy has to outlive the guard that made it, up to the moment
  // write_rescue_file takes it.
  static std::optional<RescueText> kept;
  return kept;
}

// A file made under a hidden temporary name in a folder, synced and
// closed, waiting to be given its name; removed again unless kept.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty() && placed_.empty()) ::unlink(path_.c_str());
  }

  // 0, or the system's error number (nothing is left behind then).
  int write(const std::string& folder, std::string_view bytes) {
    path_ = folder + "/.quillery-rescue-XXXXXX";
    const int fd = ::mkostemp(path_.data(), O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0) {
      path_.clear();
      return errno;
    }
    int failure = write_all(fd, bytes);
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0) {
      ::unlink(path_.c_str());
      path_.clear();
    }
    return failure;
  }

  // Gives the file its name too, never over one already there (a hard
  // link, or where links are missing a rename that refuses to replace):
  // 0 or the error number. undo() takes the name back.
  int place(const std::string& final_path) {
    if (::link(path_.c_str(), final_path.c_str()) == 0) {
      placed_ = final_path;
      return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return errno;
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) != 0)
      return errno;
    placed_ = final_path;
    moved_ = true;
    return 0;
  }
  void undo() {
    if (placed_.empty()) return;
    if (moved_) ::renameat2(AT_FDCWD, placed_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
    else ::unlink(placed_.c_str());
    placed_.clear();
    moved_ = false;
  }
  // The file is done: only its final name stays.
  void keep() {
    if (!moved_) ::unlink(path_.c_str());
    path_.clear();
  }

 private:
  std::string path_;
  std::string placed_;
  bool moved_ = false;
};

// The most bytes a file may hold here: the process's file size limit.
std::size_t file_size_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::size_t(-1);
  return std::size_t(limit.rlim_cur);
}

// Where each piece of a text ends when no file may hold more than limit
// bytes: a piece ends where a UTF-8 character starts, so that each piece is
// text of its own. Empty when it would take more than the most pieces.
std::vector<std::size_t> piece_ends(std::string_view text, std::size_t limit) {
  std::vector<std::size_t> ends;
  if (text.size() <= limit) return {text.size()};
  if (limit == 0) return {};
  std::size_t start = 0;
  while (start < text.size()) {
    if (ends.size() == most_rescue_pieces) return {};
    std::size_t end = std::min(text.size(), start + limit);
    std::size_t cut = end;
    while (cut > start && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 &&
           end - cut < 3)
      --cut;
    if (cut > start && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80)
      end = cut;
    ends.push_back(end);
    start = end;
  }
  return ends;
}

// One place: the text into a new file there (or into pieces, each within
// the file size limit), or the reason it failed.
std::optional<std::vector<std::string>> write_in(const std::string& folder,
                                                 const RescueText& rescued,
                                                 const std::string& stamp, std::string& refusal) {
  const std::size_t limit = file_size_limit();
  const std::vector<std::size_t> ends = piece_ends(rescued.text, limit);
  if (ends.empty()) {
    refusal = folder + ": the file size limit (" + std::to_string(limit) +
              " bytes) would cut the text into more than " + std::to_string(most_rescue_pieces) +
              " pieces";
    return std::nullopt;
  }
  std::vector<TemporaryFile> pieces(ends.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::string_view piece = std::string_view(rescued.text).substr(start, ends[i] - start);
    if (const int failure = pieces[i].write(folder, piece); failure != 0) {
      refusal = folder + ": " + std::strerror(failure);
      return std::nullopt;
    }
    start = ends[i];
  }
  // The exact name, when the file name cannot hold it; a name file that
  // cannot be written leaves the name in the file name to go by.
  TemporaryFile name_file;
  const bool with_name_file =
      (rescued.adds || !rescue_file_name_holds(rescued.name)) &&
      name_file.write(folder, rescue_name_file_text(rescued.name, rescued.text.size(),
                                                    rescued.adds)) == 0;

  const std::string leaf =
      std::string(rescue_file_prefix) + rescue_file_name_part(rescued.name) + "-" + stamp;
  int failure = EEXIST;
  for (int attempt = 0; attempt < 1000 && failure == EEXIST; ++attempt) {
    RescueFileName name;
    name.folder = folder;
    name.base = leaf + (attempt == 0 ? "" : "-" + std::to_string(attempt));
    name.pieces = ends.size() > 1 ? int(ends.size()) : 0;
    // The name file comes first and claims the name: a rescue beside it in
    // the same second takes the next.
    failure = with_name_file ? name_file.place(rescue_name_file_path(name)) : 0;
    std::vector<std::string> placed;
    for (std::size_t i = 0; i < pieces.size() && failure == 0; ++i) {
      const std::string path = rescue_piece_path(name, int(i) + 1);
      failure = pieces[i].place(path);
      if (failure == 0) placed.push_back(path);
    }
    if (failure == 0) {
      for (TemporaryFile& piece : pieces) piece.keep();
      if (with_name_file) name_file.keep();
      sync_folder(folder);
      return placed;
    }
    // A name taken already, or a refusal: every name this attempt gave is
    // taken back.
    for (TemporaryFile& piece : pieces) piece.undo();
    name_file.undo();
  }
  refusal = folder + ": " + std::strerror(failure);
  return std::nullopt;
}

std::string current_folder() {
  std::error_code failed;
  auto here = std::filesystem::current_path(failed);
  return failed ? std::string(".") : here.string();
}

// A soft file size limit may be below the hard one: the rescue may use all
// the room the hard limit allows.
void widen_file_size_limit() {
  // Raising the soft limit up to the hard one needs no privilege. The new limit stays in force for
  // the rest of the process.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
}

}  // namespace

std::string rescue_file_name_part(const std::string& utf8_name) {
  std::string out;
  for (unsigned char c : utf8_name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c >= 0x80;
    if (out.size() >= 60 && (c & 0xC0) != 0x80) break;
    out += plain ? char(c) : '_';
  }
  return out.empty() ? std::string("note") : out;
}

bool rescue_file_name_holds(const std::string& utf8_name) {
  return utf8_name.find('_') == std::string::npos && utf8_name.size() < 60 &&
         rescue_file_name_part(utf8_name) == utf8_name;
}

std::optional<RescueFileName> parse_rescue_file_name(const std::string& path) {
  static const std::regex pattern(
      "(quillery-rescue-(.*)-([0-9]{8})-([0-9]{6})(-[0-9]+)?)(-part([0-9]{1,4})of([0-9]{1,4}))?"
      "\\.txt");
  const std::size_t slash = path.rfind('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  std::smatch parts;
  if (!std::regex_match(leaf, parts, pattern)) return std::nullopt;
  RescueFileName name;
  name.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name.base = parts[1];
  name.note_name = parts[2];
  const std::string date = parts[3], time = parts[4];
  name.time = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " +
              time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
  if (parts[6].matched) {
    name.piece = std::stoi(parts[7]);
    name.pieces = std::stoi(parts[8]);
    // "part1of1" is never written, nor a number with more digits than the count.
    const std::string count = parts[8];
    if (name.pieces < 2 || std::size_t(name.pieces) > most_rescue_pieces || name.piece < 1 ||
        name.piece > name.pieces || std::size_t(parts[7].length()) != count.size() ||
        count[0] == '0')
      return std::nullopt;
  }
  return name;
}

namespace {
std::string in_folder(const std::string& folder, const std::string& leaf) {
  return folder.ends_with('/') ? folder + leaf : folder + "/" + leaf;
}
}  // namespace

std::string rescue_piece_path(const RescueFileName& name, int piece) {
  std::string path = in_folder(name.folder, name.base);
  if (name.pieces > 0) {
    // As wide as the count, so that the pieces sort in their order.
    const std::string count = std::to_string(name.pieces);
    std::string number = std::to_string(piece);
    number.insert(0, count.size() - std::min(count.size(), number.size()), '0');
    path += "-part" + number + "of" + count;
  }
  return path + ".txt";
}

std::string rescue_name_file_path(const RescueFileName& name) {
  return in_folder(name.folder, "." + name.base + ".name");
}

namespace {
constexpr std::string_view name_file_heading = "quillery rescue name 1\n";

constexpr std::string_view adds_line = "adds\n";
}  // namespace

std::string rescue_name_file_text(const std::string& utf8_name, std::size_t text_size,
                                  bool adds) {
  return std::string(name_file_heading) + "size\t" + std::to_string(text_size) + "\n" +
         (adds ? std::string(adds_line) : std::string()) + "name\t" + utf8_name;
}

std::optional<RescueNameFile> rescue_name_from_file_text(std::string_view contents,
                                                         std::size_t text_size) {
  if (!contents.starts_with(name_file_heading)) return std::nullopt;
  contents.remove_prefix(name_file_heading.size());
  const std::string size_line = "size\t" + std::to_string(text_size) + "\n";
  if (!contents.starts_with(size_line)) return std::nullopt;
  contents.remove_prefix(size_line.size());
  RescueNameFile found;
  if (contents.starts_with(adds_line)) {
    found.adds = true;
    contents.remove_prefix(adds_line.size());
  }
  if (!contents.starts_with("name\t")) return std::nullopt;
  contents.remove_prefix(5);
  found.name = std::string(contents);
  return found;
}

std::optional<RescueNameFile> read_rescue_name_file(const RescueFileName& name,
                                                   std::size_t text_size) {
  const int fd = ::open(rescue_name_file_path(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  BoundedRead read;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
    read = read_within(fd, 4096);
  else
    read.error = EPERM;
  ::close(fd);
  if (read.error != 0 || read.over_limit) return std::nullopt;
  return rescue_name_from_file_text(read.bytes, text_size);
}

void set_rescue_folder(std::string host_folder) { folder_slot() = std::move(host_folder); }
const std::string& rescue_folder() { return folder_slot(); }
void set_rescue_source(RescueSource source) { source_slot() = std::move(source); }

// Takes the previous source out of the slot before putting its own in, so guards nest and must be
// destroyed in reverse order. The count of exceptions in flight is noted so that a guard made
// during an unwinding is not mistaken for one that is being unwound: it starts at 1 and, on a
// normal exit, still sees 1.
RescueGuard::RescueGuard(RescueSource source)
    : previous_(std::move(source_slot())), exceptions_(std::uncaught_exceptions()) {
  // A new edit with nothing underneath: a copy kept from an earlier
  // failure that nobody wrote belongs to a run that is over.
  if (!previous_) kept_slot().reset();
  source_slot() = std::move(source);
}

RescueGuard::~RescueGuard() {
  // With nested guards the innermost is unwound first and its copy stays; the outer ones find the
  // slot filled and leave it.
  if (std::uncaught_exceptions() > exceptions_ && !kept_slot() && source_slot()) {
    // An exception leaving a destructor would end the program through std::terminate, and the
    // rescue would never be written.
    try {
      kept_slot() = source_slot()();
    } catch (...) {
      // No memory for the copy, or the source failed: nothing to keep.
    }
  }
  source_slot() = std::move(previous_);
}

std::vector<std::string> rescue_places(const std::string& database_folder,
                                       const std::string& current_folder,
                                       const char* temp_folder_setting) {
  const std::string temp =
      temp_folder_setting != nullptr && *temp_folder_setting != '\0' ? temp_folder_setting : "/tmp";
  std::vector<std::string> places;
  for (const std::string& place : {database_folder, current_folder, temp}) {
    if (place.empty()) continue;
    // "/a/b", "/a/b/" and "/a/./b" are one folder.
    const auto same_folder = [](const std::string& a, const std::string& b) {
      // Appending an empty part gives both paths a trailing slash, so "/a/b" and "/a/b/" normalise
      // alike. The comparison is of text only: a link and its target count as two places, which
      // costs one more try at most.
      return (std::filesystem::path(a) / "").lexically_normal() ==
             (std::filesystem::path(b) / "").lexically_normal();
    };
    bool seen = false;
    for (const std::string& earlier : places) seen = seen || same_folder(earlier, place);
    if (!seen) places.push_back(place);
  }
  return places;
}

RescueOutcome write_rescue_text(const RescueText& rescued, const std::vector<std::string>& places,
                                std::time_t when) {
  RescueOutcome outcome;
  outcome.had_text = true;
  try {
    RescueText as_utf8;
    if (!rescued.utf8) {
      as_utf8 = {cp437::line_to_utf8(rescued.name), cp437::to_utf8(rescued.text), true};
    }
    const RescueText& kept = rescued.utf8 ? rescued : as_utf8;
    char stamp[32];
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (const std::string& place : places) {
      std::string refusal;
      if (auto paths = write_in(place, kept, stamp, refusal)) {
        outcome.path = paths->front();
        if (paths->size() > 1) outcome.pieces = std::move(*paths);
        return outcome;
      }
      outcome.refusals.push_back(std::move(refusal));
    }
  } catch (...) {
    outcome.refusals.emplace_back("no memory left to write it");
  }
  return outcome;
}

RescueOutcome write_rescue_file() {
  try {
    std::optional<RescueText> rescued = std::move(kept_slot());
    // A moved-from optional still holds a value, so without the reset the slot would look filled
    // and later guards would keep nothing.
    kept_slot().reset();
    if (!rescued && source_slot()) {
      try {
        rescued = source_slot()();
      } catch (...) {
        return {};
      }
    }
    // An empty text counts as nothing to keep: no file is made and the report stays empty.
    if (!rescued || rescued->text.empty()) return {};
    widen_file_size_limit();
    // With no folder set, the current one stands in for it, and rescue_places then drops the
    // repeat.
    const std::string folder = folder_slot().empty() ? current_folder() : folder_slot();
    return write_rescue_text(*rescued,
                             rescue_places(folder, current_folder(), std::getenv("TMPDIR")),
                             std::time(nullptr));
  } catch (...) {
    RescueOutcome outcome;
    outcome.had_text = true;
    outcome.refusals.emplace_back("no memory left to write it");
    return outcome;
  }
}

std::string rescue_report(const RescueOutcome& outcome) {
  if (!outcome.had_text) return {};
  if (outcome.path && outcome.pieces.empty()) return "unsaved text kept in " + *outcome.path;
  if (outcome.path) {
    std::string report = "unsaved text kept in " + std::to_string(outcome.pieces.size()) +
                         " pieces under the file size limit, " + *outcome.path;
    for (std::size_t i = 1; i < outcome.pieces.size(); ++i)
      report += (i + 1 == outcome.pieces.size() ? " and " : ", ") + outcome.pieces[i];
    return report + " (quillery --recover of any piece stores the whole)";
  }
  std::string report = "the unsaved text could not be kept anywhere";
  for (std::size_t i = 0; i < outcome.refusals.size(); ++i)
    report += (i == 0 ? " (" : "; ") + outcome.refusals[i];
  if (!outcome.refusals.empty()) report += ")";
  return report;
}

std::size_t count_rescue_files(const std::string& folder) {
  // A rescue in pieces is one text: its pieces share their base.
  std::set<std::string> rescues;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    const auto name = parse_rescue_file_name(it->path().string());
    std::error_code unreadable;
    if (name && it->is_regular_file(unreadable)) rescues.insert(name->base);
  }
  return rescues.size();
}

std::vector<RescueFile> list_rescue_files(const std::string& folder) {
  std::vector<RescueFile> files;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    const std::string path = it->path().string();
    const std::optional<RescueFileName> name = parse_rescue_file_name(path);
    std::error_code unreadable;
    if (!name || !it->is_regular_file(unreadable)) continue;
    RescueFile file;
    file.path = path;
    file.note_name = name->note_name;
    file.time = name->time;
    file.size = it->file_size(unreadable);
    file.piece = name->piece;
    file.pieces = name->pieces;
    // The exact name, when a name file beside the rescue keeps it.
    std::uintmax_t whole = file.size;
    if (name->pieces > 0) {
      whole = 0;
      for (int piece = 1; piece <= name->pieces; ++piece) {
        std::error_code missing;
        const auto size = std::filesystem::file_size(rescue_piece_path(*name, piece), missing);
        whole = missing ? std::uintmax_t(-1) : whole + size;
        if (missing) break;
      }
    }
    if (whole != std::uintmax_t(-1))
      if (auto exact = read_rescue_name_file(*name, std::size_t(whole)))
        file.note_name = exact->name;
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const RescueFile& a, const RescueFile& b) {
    return std::tie(a.time, a.path) < std::tie(b.time, b.path);
  });
  return files;
}

}  // namespace quill
