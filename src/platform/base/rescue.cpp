/*
 * Saves unsaved text to a new file when the program fails or is stopped. Three process-wide slots
 * hold the state: the preferred folder, the registered source and the copy kept from an unwound
 * scope. A guard swaps its source in and, when an exception passes, fills the kept copy while the
 * source can still be called. write_rescue_file later takes that copy, or else asks the source,
 * and tries the places in turn until one accepts the text. The slots have no lock, so they must
 * not be used from several threads at once.
 */
#include "platform/base/rescue.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <regex>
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

// Keeps letters, digits, '-', '_' and UTF-8 beyond ASCII of a note name;
// the rest become '_'. A long name is cut where a character starts.
std::string file_name_part(const std::string& utf8_name) {
  std::string out;
  for (unsigned char c : utf8_name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c >= 0x80;
    // Stops only before a byte that starts a character, so the name may pass 60 bytes: a
    // three-byte character begun at byte 59 is finished and gives 62.
    if (out.size() >= 60 && (c & 0xC0) != 0x80) break;
    out += plain ? char(c) : '_';
  }
  return out.empty() ? std::string("note") : out;
}

std::string reason_now() { return std::strerror(errno); }

// One place: the whole text into a new file there, or the reason it failed.
std::optional<std::string> write_in(const std::string& folder, const RescueText& rescued,
                                    const std::string& stamp, std::string& refusal) {
  // The temporary lies in the target folder itself, because a hard link cannot cross file systems.
  std::string temporary = folder + "/.quillery-rescue-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) {
    refusal = folder + ": " + reason_now();
    return std::nullopt;
  }
  int failure = write_all(fd, rescued.text);
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  // The first failure keeps its reason. An interrupted close is no failure, since fsync has
  // already reported on the data.
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    refusal = folder + ": " + std::strerror(failure);
    return std::nullopt;
  }

  const std::string base =
      folder + "/" + std::string(rescue_file_prefix) + file_name_part(rescued.name) + "-" + stamp;
  int placed = EEXIST;
  // The names tried are base.txt, base-1.txt and so on to base-999.txt. Only EEXIST leads to the
  // next name; another error would meet each name alike, so it ends the loop.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = base + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".txt";
    placed = place_new_file(temporary, path);
    if (placed == 0) {
      sync_folder(folder);
      return path;
    }
    if (placed != EEXIST) break;
  }
  refusal = folder + ": " + std::strerror(placed);
  ::unlink(temporary.c_str());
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
    // Code page 437 text is converted once, before the loop, and the same UTF-8 copy is offered to
    // each place.
    if (!rescued.utf8) {
      as_utf8 = {cp437::line_to_utf8(rescued.name), cp437::to_utf8(rescued.text), true};
    }
    const RescueText& kept = rescued.utf8 ? rescued : as_utf8;
    char stamp[32];
    std::tm local{};
    localtime_r(&when, &local);
    // Local time as yyyymmdd-hhmmss. The pattern in list_rescue_files reads this shape back, so
    // the two must change together.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (const std::string& place : places) {
      std::string refusal;
      if (auto path = write_in(place, kept, stamp, refusal)) {
        outcome.path = std::move(path);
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
  if (outcome.path) return "unsaved text kept in " + *outcome.path;
  std::string report = "the unsaved text could not be kept anywhere";
  // Two refusals read as "... anywhere (/a: reason; /b: reason)".
  for (std::size_t i = 0; i < outcome.refusals.size(); ++i)
    report += (i == 0 ? " (" : "; ") + outcome.refusals[i];
  if (!outcome.refusals.empty()) report += ")";
  return report;
}

std::size_t count_rescue_files(const std::string& folder) {
  std::size_t count = 0;
  std::error_code failed;
  // A folder that cannot be opened counts as holding none, and an error midway ends the count with
  // what was found so far.
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    const std::string name = it->path().filename().string();
    std::error_code unreadable;
    // The hidden temporaries of write_in begin with a dot, so they fail the prefix test and are
    // not counted.
    if (name.starts_with(rescue_file_prefix) && name.ends_with(".txt") &&
        it->is_regular_file(unreadable))
      ++count;
  }
  return count;
}

std::vector<RescueFile> list_rescue_files(const std::string& folder) {
  // Compiled once, on the first call. The first group is greedy and gives back only what the stamp
  // needs, so a note name may hold hyphens: "quillery-rescue-my-list-" before the stamp yields
  // "my-list". The optional last group takes the "-N" of a repeated name.
  static const std::regex pattern(
      "quillery-rescue-(.*)-([0-9]{4})([0-9]{2})([0-9]{2})-([0-9]{2})([0-9]{2})([0-9]{2})(-[0-9]+)?"
      "\\.txt");
  std::vector<RescueFile> files;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    const std::string name = it->path().filename().string();
    std::smatch parts;
    std::error_code unreadable;
    if (!std::regex_match(name, parts, pattern) || !it->is_regular_file(unreadable)) continue;
    RescueFile file;
    file.path = it->path().string();
    file.note_name = parts[1];
    file.time = parts[2].str() + "-" + parts[3].str() + "-" + parts[4].str() + " " +
                parts[5].str() + ":" + parts[6].str() + ":" + parts[7].str();
    file.size = it->file_size(unreadable);
    files.push_back(std::move(file));
  }
  // The time runs from year to second in fixed widths, so comparing it as text is comparing it by
  // age. The path settles ties, which keeps the result independent of the order the folder gives.
  std::sort(files.begin(), files.end(), [](const RescueFile& a, const RescueFile& b) {
    return std::tie(a.time, a.path) < std::tie(b.time, b.path);
  });
  return files;
}

}  // namespace quill
